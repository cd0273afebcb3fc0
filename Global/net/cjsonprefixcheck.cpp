/*
 * Follows a JSON text byte by byte as it arrives in pieces, so that a caller learns early when it
 * can no longer parse. feed() switches on m_state for each byte; the state, the literal being
 * matched and the stack of open brackets stay in the object, so a piece may end anywhere, even
 * inside an escape or a word. valueEnded() decides whether the text is over or a container goes
 * on, and verdict() turns the state into the answer. Done and Bad are final, so reset() must come
 * before the next text.
 */
#include "cjsonprefixcheck.h"

#include <cjson/cJSON.h>

namespace {

bool isBlank(quint8 c)
{
    // The parameter is unsigned for a reason: as a signed char, a byte such as 0xC3 would be
    // negative and pass for a blank.
    return c <= 32;
}

bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

const char Bom[] = "\xEF\xBB\xBF";

} // namespace

void CJsonPrefixCheck::reset()
{
    m_state = Start;
    m_bom = 0;
    m_word = nullptr;
    m_wordAt = 0;
    m_open.clear();
}

CJsonPrefixCheck::Verdict CJsonPrefixCheck::verdict() const
{
    if (m_state == Done)
        return Complete;
    return m_state == Bad ? Invalid : More;
}

void CJsonPrefixCheck::valueEnded()
{
    m_state = m_open.isEmpty() ? Done : AfterValue;
}

CJsonPrefixCheck::Verdict CJsonPrefixCheck::feed(const char *data, qsizetype n)
{
    for (qsizetype i = 0; i < n && m_state != Done && m_state != Bad && m_state != Unfollowed;) {
        const char c = data[i];
        const quint8 u = quint8(c);
        // Each case either takes the byte (++i) or hands it on to the state it switched to.
        switch (m_state) {
        case Start:
            // The mark counts only whole and first, as the parser skips it.
            if (m_bom < 3 && c == Bom[m_bom]) {
                if (++m_bom == 3)
                    m_state = Value;
                ++i;
            } else if (m_bom > 0) {
                m_state = Bad;
            } else {
                m_state = Value;
            }
            break;
        case FirstInArray:
            if (isBlank(u)) {
                ++i;
            } else if (c == ']') {
                m_open.chop(1);
                // The bracket has to be off the stack first: for the inner pair of "[[]" one '['
                // is left and the state becomes AfterValue, while for "[]" the stack is empty and
                // the text is Done.
                valueEnded();
                ++i;
            } else {
                m_state = Value;
            }
            break;
        case Value:
            ++i;
            if (isBlank(u))
                break;
            if (c == '{' || c == '[') {
                if (m_open.size() >= CJSON_NESTING_LIMIT) {
                    // Neither Done nor Bad, so verdict() keeps answering More, and the loop
                    // condition stops further bytes from being read.
                    m_state = Unfollowed;
                    break;
                }
                m_open.append(c);
                m_state = c == '{' ? FirstInObject : FirstInArray;
            } else if (c == '"') {
                m_state = Text;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                m_state = Number;
            } else if (c == 't' || c == 'f' || c == 'n') {
                m_word = c == 't' ? "true" : c == 'f' ? "false" : "null";
                m_wordAt = 1;
                m_state = Word;
            } else {
                m_state = Bad;
            }
            break;
        case FirstInObject:
        case Key:
            ++i;
            if (isBlank(u))
                break;
            if (c == '"')
                m_state = KeyText;
            else if (c == '}' && m_state == FirstInObject) {
                m_open.chop(1);
                valueEnded();
            } else
                m_state = Bad;
            break;
        case KeyText:
        case Text:
            ++i;
            if (c == '\\')
                m_state = m_state == Text ? TextEscape : KeyEscape;
            else if (c == '"') {
                if (m_state == Text)
                    valueEnded();
                else
                    m_state = Colon;
            }
            break;
        case KeyEscape:
            ++i;
            m_state = KeyText;
            break;
        case TextEscape:
            ++i;
            m_state = Text;
            break;
        case Colon:
            ++i;
            if (c == ':')
                m_state = Value;
            else if (!isBlank(u))
                m_state = Bad;
            break;
        case Word:
            ++i;
            if (c != m_word[m_wordAt])
                m_state = Bad;
            else if (m_word[++m_wordAt] == '\0')
                valueEnded();
            break;
        case Number:
            if (isNumberByte(c))
                ++i;
            else
                valueEnded();
            break;
        case AfterValue:
            ++i;
            if (isBlank(u))
                break;
            if (c == ',') {
                // Going to Value or Key, not to the FirstIn states, is what makes "[1,]" and a
                // trailing comma in an object Bad.
                m_state = m_open.endsWith('[') ? Value : Key;
            } else if ((c == ']' && m_open.endsWith('[')) || (c == '}' && m_open.endsWith('{'))) {
                m_open.chop(1);
                valueEnded();
            } else {
                m_state = Bad;
            }
            break;
        case Done:
        case Bad:
        case Unfollowed:
            break;
        }
    }
    return verdict();
}
