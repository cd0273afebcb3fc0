#ifndef CJSONPREFIXCHECK_H
#define CJSONPREFIXCHECK_H

#include <QByteArray>
#include <QtGlobal>

// Tells, while the bytes of a frame's payload are still arriving, whether they can be the start of
// a text that the receive side (cJSON) parses. It is fed the payload piece by piece and answers:
//   More     - every byte so far can begin such a text;
//   Complete - a whole JSON value has been read; whatever follows it cJSON ignores;
//   Invalid  - no text that begins with these bytes parses.
// It reads as cJSON reads, never stricter: every byte up to 32 is a blank between tokens, a UTF-8
// byte-order mark may open the text, strings may hold raw control bytes and any escape, a number is
// any run of digits, signs, points and exponent letters. It may be laxer than cJSON (escapes and
// number forms are left to the parser): only Invalid is a verdict a caller may act on, and only a
// full parse decides a complete payload. Nesting deeper than cJSON's limit is not followed: the
// answer stays More.
class CJsonPrefixCheck
{
public:
    enum Verdict { More, Complete, Invalid };

    // Continues with the next n bytes; the verdict after them. Once Complete or Invalid, further
    // bytes change nothing.
    Verdict feed(const char *data, qsizetype n);
    Verdict verdict() const;
    void reset();

private:
    enum State : quint8 {
        Start,         // before the text: a byte-order mark may come
        Value,         // a value must come
        FirstInArray,  // after "[": a value or "]"
        FirstInObject, // after "{": a key or "}"
        Key,           // after "," in an object: a key
        KeyText,
        KeyEscape,
        Colon,
        Text,
        TextEscape,
        Word,          // true, false or null
        Number,
        AfterValue,    // "," or the closing bracket of the container
        Done,
        Bad,
        Unfollowed     // nested too deep to follow
    };
    // The value just read is whole: the container's next token, or the end of the text.
    void valueEnded();

    State m_state = Start;
    int m_bom = 0;               // bytes of the byte-order mark read
    const char *m_word = nullptr; // the literal being read, and how far
    int m_wordAt = 0;
    QByteArray m_open;           // the open containers, '[' or '{', innermost last
};

#endif // CJSONPREFIXCHECK_H
