/*
 * Turns a cell's number or text into the text that a spreadsheet format code shows for it. A code
 * is split at its semicolons into at most four sections, and each is parsed into tokens. For a
 * number, the section is chosen by condition or sign and goes to the date or the number formatter;
 * for a text, the section meant for texts is used. Decimal digits are taken from 15 significant
 * digits of the value, and rounding is done on those digits. Parsed sections are kept per thread
 * for numbers, while texts parse their code on each call.
 */
#include "cxlsxnumberformat.h"

#include <QDate>

#include <algorithm>
#include <QHash>
#include <QVector>

#include <charconv>
#include <cmath>

namespace {

// The longest format code taken as written; spreadsheet programs store at most 255 characters.
constexpr int maxCodeLength = 255;

// One element of a format code. For date and time letters count is the length of the run, so "hh"
// is an Hour with count 2; for literals and placeholders text holds the characters themselves.
struct Token
{
    enum Kind {
        Literal,
        Placeholder, // '0', '#' or '?' in text
        Point,
        Comma,
        Percent,
        Exponent, // text "+" or "-"
        Slash,
        At,
        General,
        Year,
        Month, // becomes Minute when it stands beside hours or seconds
        Minute,
        Day,
        Hour,
        Second,
        Elapsed, // text "h", "m" or "s"
        AmPm, // text the morning form, text2 the afternoon form
        SubSecond, // count digits of fractions of a second
        WeekdayCn
    };
    Token(Kind k, const QString &t = QString(), int n = 1, const QString &t2 = QString())
        : kind(k), text(t), count(n), text2(t2)
    {
    }
    Kind kind;
    QString text;
    int count;
    QString text2;
};

// One parsed section. The flags tell format() which formatter fits, and op and operand mean
// something only when hasCondition is set.
struct Section
{
    QVector<Token> tokens;
    bool hasCondition = false;
    QString op;
    double operand = 0;
    bool isDate = false;
    bool hasNumber = false;
    bool hasAt = false;
    bool hasGeneral = false;
};

// Cuts a code at the semicolons that are not quoted, escaped or in brackets: 0;"a;b" gives two
// sections. Quotes and backslashes stay in the pieces because parseSection() reads them again.
// There is always at least one section, and "0;" gives a second, empty one, which shows nothing
// for negative numbers.
QStringList splitSections(const QString &code)
{
    QStringList sections;
    QString current;
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        // The escaped character is copied along with its backslash, so that \; does not split the
        // code and \" does not open a quotation.
        if (c == QLatin1Char('\\') && !quoted && i + 1 < code.size()) {
            current += c;
            current += code.at(++i);
            continue;
        }
        if (c == QLatin1Char('"') && !bracket)
            quoted = !quoted;
        else if (c == QLatin1Char('[') && !quoted)
            bracket = true;
        else if (c == QLatin1Char(']') && !quoted)
            bracket = false;
        if (c == QLatin1Char(';') && !quoted && !bracket) {
            sections << current;
            current.clear();
            // The text after a fourth semicolon is dropped, so callers can rely on four sections
            // at most.
            if (sections.size() == 4)
                return sections;
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// Length of the run of one letter starting at i, whatever its case: "MMm" gives 3. The index must
// lie inside the text.
int runLength(const QString &s, int i)
{
    const QChar c = s.at(i).toLower();
    int n = 0;
    while (i + n < s.size() && s.at(i + n).toLower() == c)
        ++n;
    return n;
}

// Works in two passes: the first turns characters into tokens, the second runs only for date
// sections and settles what "m", points and zeros mean there. The order of the branches matters,
// since several codes start with the same letters.
Section parseSection(const QString &s)
{
    Section section;
    QVector<Token> &t = section.tokens;
    // Neighbouring literals grow into one token. formatFraction() relies on this: the denominator
    // of "# ?/16" arrives as the single literal "16".
    auto literal = [&t](const QString &text) {
        if (!t.isEmpty() && t.last().kind == Token::Literal)
            t.last().text += text;
        else
            t.append({Token::Literal, text});
    };
    // Every branch moves i forward by at least one, and i may pass the end, so unclosed quotes and
    // brackets end the loop too.
    for (int i = 0; i < s.size();) {
        const QChar c = s.at(i);
        const QChar lower = c.toLower();
        if (c == QLatin1Char('"')) {
            // Without a closing quote the rest of the section is literal.
            const int end = s.indexOf(QLatin1Char('"'), i + 1);
            const int stop = end < 0 ? s.size() : end;
            literal(s.mid(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < s.size())
                literal(s.at(i + 1));
            i += 2;
        } else if (c == QLatin1Char('_')) {
            // Room as wide as the next character: a space stands in for it.
            literal(QStringLiteral(" "));
            i += 2;
        } else if (c == QLatin1Char('*')) {
            // Repeat the next character to fill the cell: a text has no cell width to fill.
            i += 2;
        } else if (c == QLatin1Char('[')) {
            const int end = s.indexOf(QLatin1Char(']'), i + 1);
            const int stop = end < 0 ? s.size() : end;
            const QString inside = s.mid(i + 1, stop - i - 1);
            i = stop + 1;
            const QString low = inside.toLower();
            // True when the bracket holds one letter repeated: "[hh]" becomes Elapsed "h" with
            // count 2, while "[Red]" fails the test.
            if (!low.isEmpty() && (low.count(low.at(0)) == low.size())
                && (low.at(0) == QLatin1Char('h') || low.at(0) == QLatin1Char('m') || low.at(0) == QLatin1Char('s'))) {
                t.append({Token::Elapsed, QString(low.at(0)), low.size()});
            } else if (inside.startsWith(QLatin1Char('$'))) {
                // The currency text stands between "$" and the dash: "[$€-407]" gives "€". Without
                // a dash the length is -1, which takes everything after the "$".
                const int dash = inside.indexOf(QLatin1Char('-'));
                literal(inside.mid(1, dash < 0 ? -1 : dash - 1));
            } else if (!inside.isEmpty()
                       && (inside.at(0) == QLatin1Char('<') || inside.at(0) == QLatin1Char('>')
                           || inside.at(0) == QLatin1Char('='))) {
                // The operator is one or two characters long: "[>=100]" gives ">=" and 100. When
                // no number follows, the bracket is ignored and the section stays without a
                // condition.
                int k = 1;
                if (k < inside.size() && (inside.at(k) == QLatin1Char('=') || inside.at(k) == QLatin1Char('>')))
                    ++k;
                bool ok = false;
                const double operand = inside.mid(k).trimmed().toDouble(&ok);
                if (ok) {
                    section.hasCondition = true;
                    section.op = inside.left(k);
                    section.operand = operand;
                }
            }
            // Colours, locales and number systems change nothing in the text.
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            t.append({Token::Placeholder, QString(c)});
            i += 1;
        } else if (c == QLatin1Char('.')) {
            t.append({Token::Point, QString(c)});
            i += 1;
        } else if (c == QLatin1Char(',')) {
            t.append({Token::Comma, QString(c)});
            i += 1;
        } else if (c == QLatin1Char('%')) {
            t.append({Token::Percent, QString(c)});
            i += 1;
        } else if (lower == QLatin1Char('e') && i + 1 < s.size()
                   && (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'))) {
            // This test stands before the one for the year letter "e"; otherwise "0.00E+00" would
            // turn into a date section.
            t.append({Token::Exponent, QString(s.at(i + 1))});
            i += 2;
        } else if (c == QLatin1Char('/')) {
            t.append({Token::Slash, QString(c)});
            i += 1;
        } else if (c == QLatin1Char('@')) {
            t.append({Token::At, QString(c)});
            i += 1;
        } else if (s.midRef(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            // The word is matched whole, because its letter "e" would otherwise be read as a year.
            t.append({Token::General, QString()});
            i += 7;
        } else if (s.midRef(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            // Both forms are copied from the code in the case it uses, so "am/pm" shows "am" or
            // "pm". Matching them before the single letters keeps their "m" from becoming a month.
            t.append({Token::AmPm, s.mid(i, 2), 1, s.mid(i + 3, 2)});
            i += 5;
        } else if (s.midRef(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            t.append({Token::AmPm, s.mid(i, 1), 1, s.mid(i + 2, 1)});
            i += 3;
        } else if (s.midRef(i, 5) == QStringLiteral("上午/下午")) {
            t.append({Token::AmPm, QStringLiteral("上午"), 1, QStringLiteral("下午")});
            i += 5;
        } else if (lower == QLatin1Char('a') && runLength(s, i) >= 3) {
            // Only three or more letters make a weekday; a shorter run falls through to the
            // literals.
            const int n = runLength(s, i);
            t.append({Token::WeekdayCn, QString(), n});
            i += n;
        } else if (lower == QLatin1Char('y') || lower == QLatin1Char('e')) {
            const int n = runLength(s, i);
            // A run of "e" of any length is stored as 4, so it shows the four-digit year, while
            // "yy" keeps its 2 and shows two digits.
            t.append({Token::Year, QString(), lower == QLatin1Char('e') ? 4 : n});
            i += n;
        } else if (lower == QLatin1Char('m') || lower == QLatin1Char('d') || lower == QLatin1Char('h')
                   || lower == QLatin1Char('s')) {
            const int n = runLength(s, i);
            // Each "m" starts as a month; the second pass turns some into minutes once the
            // neighbours are known.
            const Token::Kind kind = lower == QLatin1Char('m') ? Token::Month
                : lower == QLatin1Char('d')                    ? Token::Day
                : lower == QLatin1Char('h')                    ? Token::Hour
                                                               : Token::Second;
            t.append({kind, QString(), n});
            i += n;
        } else if ((lower == QLatin1Char('b')) && i + 1 < s.size()
                   && (s.at(i + 1) == QLatin1Char('1') || s.at(i + 1) == QLatin1Char('2'))) {
            // Calendar switches: the text keeps the Gregorian calendar.
            i += 2;
        } else {
            literal(QString(c));
            i += 1;
        }
    }
    // One date or time token makes the whole section a date. The flags are taken before
    // placeholders in date sections become literals, so hasNumber can be set beside isDate, and
    // format() asks for isDate first.
    for (const Token &token : t) {
        switch (token.kind) {
        case Token::Year: case Token::Month: case Token::Day: case Token::Hour: case Token::Second:
        case Token::Elapsed: case Token::AmPm: case Token::WeekdayCn:
            section.isDate = true;
            break;
        case Token::Placeholder:
            section.hasNumber = true;
            break;
        case Token::At:
            section.hasAt = true;
            break;
        case Token::General:
            section.hasGeneral = true;
            break;
        default:
            break;
        }
    }
    if (section.isDate) {
        // "m" next to hours or seconds counts minutes; points and zeros after seconds their fractions.
        auto isTime = [](const Token &x) {
            return x.kind == Token::Year || x.kind == Token::Month || x.kind == Token::Day || x.kind == Token::Hour
                || x.kind == Token::Second || x.kind == Token::Elapsed || x.kind == Token::Minute;
        };
        // In "m/d/yyyy h:mm" the first "m" has a day after it and stays a month, and the second
        // follows an hour and becomes minutes. In "mm:ss" the seconds after it decide. Runs of
        // three or more are month names and are skipped. Only tokens accepted by isTime count as
        // neighbours, so literals and AM/PM marks in between do not matter.
        for (int k = 0; k < t.size(); ++k) {
            if (t[k].kind != Token::Month || t[k].count > 2)
                continue;
            int before = k - 1;
            while (before >= 0 && !isTime(t[before]))
                --before;
            int after = k + 1;
            while (after < t.size() && !isTime(t[after]))
                ++after;
            if ((before >= 0 && (t[before].kind == Token::Hour || (t[before].kind == Token::Elapsed && t[before].text == QLatin1String("h"))))
                || (after < t.size() && (t[after].kind == Token::Second || (t[after].kind == Token::Elapsed && t[after].text == QLatin1String("s")))))
                t[k].kind = Token::Minute;
        }
        QVector<Token> merged;
        for (int k = 0; k < t.size(); ++k) {
            if (t[k].kind == Token::Point && !merged.isEmpty()
                && (merged.last().kind == Token::Second
                    || (merged.last().kind == Token::Elapsed && merged.last().text == QLatin1String("s")))
                && k + 1 < t.size() && t[k + 1].kind == Token::Placeholder && t[k + 1].text == QLatin1String("0")) {
                // Takes up to three zeros after the point: "ss.00" gives a SubSecond with count 2.
                // A fourth zero is left for the code below, which makes it a literal. Moving k
                // here keeps the zeros taken from being read twice.
                int n = 0;
                while (k + 1 < t.size() && t[k + 1].kind == Token::Placeholder && t[k + 1].text == QLatin1String("0")
                       && n < 3) {
                    ++n;
                    ++k;
                }
                merged.append({Token::SubSecond, QString(), n});
                continue;
            }
            Token x = t[k];
            // Outside numbers these characters stand for themselves.
            if (x.kind == Token::Slash || x.kind == Token::Point || x.kind == Token::Comma || x.kind == Token::Placeholder
                || x.kind == Token::Percent) {
                // formatDate() prints no number tokens, so the slashes of "m/d/yyyy" would vanish
                // if they were not made literals here.
                x.kind = Token::Literal;
                if (!merged.isEmpty() && merged.last().kind == Token::Literal) {
                    merged.last().text += x.text;
                    continue;
                }
            }
            merged.append(x);
        }
        t = merged;
    }
    return section;
}

// The 15 significant digits of a non-negative finite value and the power of ten of the first.
void significantDigits(double v, QString *digits, int *exponent)
{
    // Precision 14 means one digit before the point and 14 after it: 1234.5 is written as
    // 1.23450000000000e+03, which gives the digits 123450000000000 and the exponent 3. Zero gives
    // 15 zeros and the exponent 0.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 14);
    const char *end = result.ptr;
    const char *e = std::find(static_cast<const char *>(buffer), end, 'e');
    digits->resize(0);
    digits->reserve(15);
    for (const char *p = buffer; p < e; ++p) {
        if (*p != '.')
            digits->append(QLatin1Char(*p));
    }
    // from_chars takes a minus sign but no plus sign, so a "+" is stepped over.
    int value = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, value);
    *exponent = value;
}

// A non-negative value's decimal digits from its 15 significant digits, rounded half up to
// decimals places: the integer part without leading zeros (empty for 0) and exactly decimals
// fraction digits.
void decimalDigits(double v, int decimals, QString *intPart, QString *fracPart)
{
    // Values without usable digits count as 0; the sign is the caller's matter.
    if (!std::isfinite(v) || v < 0)
        v = 0;
    QString digits;
    int exponent = 0;
    significantDigits(v, &digits, &exponent);
    // The number of digits before the decimal point. For 1234.5 it is 4, which gives "1234" and
    // "50000000000". For 0.05 it is -1, so one zero goes in front of the digits and the fraction
    // starts with "05".
    const int point = exponent + 1;
    QString ip;
    QString fp;
    if (point <= 0) {
        fp = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        ip = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        ip = digits.left(point);
        fp = digits.mid(point);
    }
    if (fp.size() > decimals) {
        // The digit is judged in decimal, not in the binary value: 2.675 to two places has the
        // digits 2675, so the 5 rounds it up to 2.68, although the stored double lies slightly
        // below 2.675.
        const bool up = fp.at(decimals) >= QLatin1Char('5');
        fp.truncate(decimals);
        if (up) {
            // The carry runs through both parts as one string. For 9.99 to one place "99" becomes
            // "00" and gets a 1 in front; the split, counted from the right, then gives "10" and
            // "0".
            QString all = ip + fp;
            int i = all.size() - 1;
            for (; i >= 0; --i) {
                if (all.at(i) == QLatin1Char('9')) {
                    all[i] = QLatin1Char('0');
                } else {
                    all[i] = QChar(all.at(i).unicode() + 1);
                    break;
                }
            }
            if (i < 0)
                all.prepend(QLatin1Char('1'));
            ip = all.left(all.size() - decimals);
            fp = all.mid(all.size() - decimals);
        }
    } else {
        fp += QString(decimals - fp.size(), QLatin1Char('0'));
    }
    // For the value 0 this empties the integer part, so "#" shows nothing and a "0" placeholder
    // supplies its own zero.
    int z = 0;
    while (z < ip.size() && ip.at(z) == QLatin1Char('0'))
        ++z;
    *intPart = ip.mid(z);
    *fracPart = fp;
}

// A comma goes before a digit when the digits left, that one included, are a multiple of three:
// "1234567" gets commas with 6 and with 3 left, giving "1,234,567".
QString groupThousands(const QString &digits)
{
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// Used to decide on the minus sign, so that a small negative number that rounds to zeros shows
// without one.
bool hasNonZeroDigit(const QString &text)
{
    for (const QChar c : text) {
        if (c.isDigit() && c != QLatin1Char('0'))
            return true;
    }
    return false;
}

// Digits into placeholders from the right, one text per placeholder; the leftmost placeholder
// takes any that remain.
QVector<QString> fillRightPieces(const QVector<QChar> &placeholders, const QString &digits)
{
    // Keeping one piece per placeholder lets literals stand between digits: "000-0000" shows
    // 5551234 as "555-1234". Where the digits run out, "0" gives a zero, "?" a space and "#" an
    // empty piece.
    QVector<QString> pieces(placeholders.size());
    int d = digits.size() - 1;
    for (int p = placeholders.size() - 1; p >= 0; --p) {
        if (d >= 0) {
            // At the leftmost placeholder all remaining digits are taken, so "0" shows 123 in
            // full.
            pieces[p] = p == 0 ? digits.left(d + 1) : QString(digits.at(d));
            d = p == 0 ? -1 : d - 1;
        } else if (placeholders.at(p) == QLatin1Char('0')) {
            pieces[p] = QStringLiteral("0");
        } else if (placeholders.at(p) == QLatin1Char('?')) {
            pieces[p] = QStringLiteral(" ");
        }
    }
    return pieces;
}

// The joined form, for the parts of a fraction, where no literal stands inside a number.
QString fillRight(const QVector<QChar> &placeholders, const QString &digits)
{
    QString out;
    for (const QString &piece : fillRightPieces(placeholders, digits))
        out += piece;
    return out;
}

// Fraction digits into placeholders from the left; trailing zeros vanish under '#' and become
// spaces under '?'.
QString fillLeft(const QVector<QChar> &placeholders, const QString &digits)
{
    QVector<QChar> out(placeholders.size());
    for (int p = 0; p < placeholders.size(); ++p)
        out[p] = p < digits.size() ? digits.at(p) : QLatin1Char('0');
    // Walks back over trailing zeros and stops at a nonzero digit or a "0" placeholder. With "##"
    // the digits "50" become "5". A null character marks a place that shows nothing, and zeros
    // before another digit stay.
    int last = placeholders.size() - 1;
    for (; last >= 0 && out[last] == QLatin1Char('0'); --last) {
        if (placeholders.at(last) == QLatin1Char('#'))
            out[last] = QChar();
        else if (placeholders.at(last) == QLatin1Char('?'))
            out[last] = QLatin1Char(' ');
        else
            break;
    }
    QString text;
    for (const QChar c : out) {
        if (!c.isNull())
            text += c;
    }
    return text;
}

// Shows x as a fraction, with a whole number in front if the section has placeholders for it. The
// section must contain a slash and x must not be negative, because the caller adds the sign. "#
// ?/?" shows 2.5 as "2 1/2".
QString formatFraction(const Section &section, double x)
{
    const QVector<Token> &t = section.tokens;
    int slash = -1;
    for (int k = 0; k < t.size(); ++k) {
        if (t[k].kind == Token::Slash) {
            slash = k;
            break;
        }
    }
    // The numerator: the placeholders right before the slash; the whole number: any earlier ones.
    int numStart = slash;
    while (numStart > 0 && t[numStart - 1].kind == Token::Placeholder)
        --numStart;
    QVector<QChar> wholePh;
    for (int k = 0; k < numStart; ++k) {
        if (t[k].kind == Token::Placeholder)
            wholePh << t[k].text.at(0);
    }
    QVector<QChar> numPh;
    for (int k = numStart; k < slash; ++k)
        numPh << t[k].text.at(0);
    int denEnd = slash + 1;
    QVector<QChar> denPh;
    int fixed = 0;
    while (denEnd < t.size() && t[denEnd].kind == Token::Placeholder)
        denPh << t[denEnd++].text.at(0);
    if (denPh.isEmpty() && denEnd < t.size() && t[denEnd].kind == Token::Literal) {
        // Digits other than 0 are literals, so "/16" arrives here as text and sets a fixed
        // denominator. At most six digits are read; text without leading digits gives 0, which
        // means no fixed denominator.
        const QString lit = t[denEnd].text;
        int n = 0;
        while (n < lit.size() && lit.at(n).isDigit() && n < 6)
            ++n;
        fixed = lit.left(n).toInt();
    }
    // Beyond 15 digits no fraction survives: the number shows whole.
    if (x >= 1e15) {
        QString ip;
        QString fp;
        decimalDigits(x, 0, &ip, &fp);
        return ip;
    }
    const bool withWhole = !wholePh.isEmpty();
    // Without whole number placeholders the entire value goes into the fraction: "?/?" shows 2.5
    // as "5/2".
    double whole = withWhole ? std::floor(x) : 0;
    const double part = x - whole;
    long long num = 0;
    long long den = 1;
    if (fixed > 0) {
        // A fixed denominator is not reduced: 2.3 with "# ?/16" has 0.3 * 16 = 4.8, rounded to 5,
        // and shows "2 5/16".
        den = fixed;
        num = std::llround(part * den);
    } else {
        // The closest fraction with a denominator of at most as many digits as the format has:
        // the last convergent of the continued fraction within the bound, or the semiconvergent
        // past it when that lies closer.
        const long long maxDen = std::llround(std::pow(10, qBound(1, denPh.size(), 4))) - 1;
        // p1/q1 is the latest convergent and p0/q0 the one before it; 0/1 and 1/0 are the usual
        // start values of the recurrence.
        long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
        double rest = part;
        for (int step = 0; step < 64; ++step) {
            const double whole = std::floor(rest);
            if (whole > double(maxDen))
                break;
            const long long a = (long long)whole;
            const long long q2 = a * q1 + q0;
            if (q2 > maxDen) {
                const long long k = q1 > 0 ? (maxDen - q0) / q1 : 0;
                const long long ps = p0 + k * p1;
                const long long qs = q0 + k * q1;
                if (qs > 0 && q1 > 0
                    && std::fabs(part - double(ps) / double(qs)) < std::fabs(part - double(p1) / double(q1))) {
                    p1 = ps;
                    q1 = qs;
                }
                break;
            }
            const long long p2 = a * p1 + p0;
            p0 = p1;
            q0 = q1;
            p1 = p2;
            q1 = q2;
            const double fraction = rest - whole;
            // Nothing is left to approximate, and dividing by a remainder of zero must be avoided.
            if (fraction < 1e-12)
                break;
            rest = 1 / fraction;
        }
        if (q1 > 0) {
            num = p1;
            den = q1;
        }
    }
    // The fraction has rounded up to one: 2.99 with "# ?/?" gives 1/1, which becomes the whole
    // number 3 with no fraction.
    if (withWhole && num == den) {
        whole += 1;
        num = 0;
    }
    QString out;
    const QString wholeText = withWhole ? QString::number(qint64(whole)) : QString();
    // A whole number leaves spaces where its fraction would stand, so numbers in a column keep
    // their alignment.
    const bool blankFraction = withWhole && num == 0;
    for (int k = 0; k < t.size(); ++k) {
        const Token &x2 = t[k];
        if (k < numStart) {
            if (x2.kind == Token::Placeholder) {
                // The whole number comes out in one piece at its first placeholder, and the later
                // ones add nothing. For 0.5 it is passed as empty digits, so "#" shows no 0 before
                // "1/2".
                bool first = true;
                for (int j = 0; j < k; ++j)
                    first = first && t[j].kind != Token::Placeholder;
                if (first)
                    out += fillRight(wholePh, whole == 0 && num != 0 ? QString() : wholeText);
            } else if (x2.kind == Token::Literal) {
                out += x2.text;
            }
        } else if (k == numStart) {
            const QString n = fillRight(numPh, QString::number(num));
            out += blankFraction ? QString(n.size(), QLatin1Char(' ')) : n;
        } else if (k < slash) {
            continue;
        } else if (k == slash) {
            out += blankFraction ? QStringLiteral(" ") : QStringLiteral("/");
        } else if (k < denEnd) {
            if (k == slash + 1) {
                QString d = QString::number(den);
                for (int j = d.size(); j < denPh.size(); ++j)
                    d += denPh.at(j) == QLatin1Char('0') ? QLatin1Char('0') : QLatin1Char(' ');
                out += blankFraction ? QString(d.size(), QLatin1Char(' ')) : d;
            }
        } else if (x2.kind == Token::Literal) {
            out += (k == denEnd && fixed > 0) ? (blankFraction ? QString(x2.text.size(), QLatin1Char(' ')) : x2.text)
                                               : x2.text;
        } else if (x2.kind == Token::Percent) {
            out += x2.text;
        }
    }
    return out;
}

// Formats a number with a section that has no date parts. All work is done on the absolute value
// x, and the minus sign goes in front of the finished text, before any leading literals. The cases
// for General, for sections without digits and for fractions return early; the rest share the
// layout code at the end.
QString formatNumber(const Section &section, double value)
{
    const QVector<Token> &t = section.tokens;
    const bool negative = value < 0;
    double x = std::fabs(value);
    if (section.hasGeneral) {
        QString out;
        for (const Token &token : t) {
            if (token.kind == Token::General)
                out += CXlsxNumberFormat::general(x);
            else if (token.kind != Token::At)
                out += token.text;
        }
        return negative ? QLatin1Char('-') + out : out;
    }
    // Without placeholders the section shows only its own text, neither the number nor its sign.
    if (!section.hasNumber) {
        QString out;
        for (const Token &token : t) {
            if (token.kind == Token::Literal || token.kind == Token::Percent || token.kind == Token::Comma
                || token.kind == Token::Point || token.kind == Token::Slash)
                out += token.text;
        }
        return out;
    }
    // Each percent sign multiplies by 100, so 0.25 with "0%" shows "25%". This comes before the
    // digits are made because it changes the value to be rounded.
    int exponentAt = -1;
    int slashAt = -1;
    int pointAt = -1;
    for (int k = 0; k < t.size(); ++k) {
        if (t[k].kind == Token::Percent)
            x *= 100;
        else if (t[k].kind == Token::Exponent && exponentAt < 0)
            exponentAt = k;
        else if (t[k].kind == Token::Slash && slashAt < 0)
            slashAt = k;
        else if (t[k].kind == Token::Point && pointAt < 0 && exponentAt < 0)
            pointAt = k;
    }
    // Percent signs enough to overflow leave nothing a cell could show.
    if (!std::isfinite(x))
        return QStringLiteral("########");
    // Beside an exponent or a decimal point a slash is no fraction bar; it is then printed as it
    // stands.
    if (slashAt >= 0 && exponentAt < 0 && pointAt < 0) {
        const QString text = formatFraction(section, x);
        return negative && hasNonZeroDigit(text) ? QLatin1Char('-') + text : text;
    }
    // These two bounds divide the tokens into integer part, fraction and exponent. For "0.00E+00"
    // the point is token 1 and the exponent token 4, so the placeholders fall into groups of one,
    // two and two.
    const int mantissaEnd = exponentAt >= 0 ? exponentAt : t.size();
    const int intEnd = pointAt >= 0 ? pointAt : mantissaEnd;
    QVector<QChar> intPh;
    QVector<QChar> fracPh;
    QVector<QChar> expPh;
    int firstIntPh = -1;
    int lastIntPh = -1;
    for (int k = 0; k < t.size(); ++k) {
        if (t[k].kind != Token::Placeholder)
            continue;
        if (k < intEnd) {
            intPh << t[k].text.at(0);
            if (firstIntPh < 0)
                firstIntPh = k;
            lastIntPh = k;
        } else if (k < mantissaEnd) {
            fracPh << t[k].text.at(0);
        } else {
            expPh << t[k].text.at(0);
        }
    }
    // Commas between integer digits group thousands. Commas right after the last digit of the
    // integer part, or of the whole number part (its decimals included, "0.0,," for millions, the
    // literal suffix may follow), divide by a thousand each.
    int lastPh = -1;
    for (int k = 0; k < mantissaEnd; ++k) {
        if (t[k].kind == Token::Placeholder)
            lastPh = k;
    }
    const auto onlyCommasBetween = [&t](int from, int to) {
        for (int j = from + 1; j < to; ++j) {
            if (t[j].kind != Token::Comma)
                return false;
        }
        return true;
    };
    bool thousands = false;
    // Indexed like the tokens, and set for commas that neither group nor scale; only those are
    // printed by the output loop.
    QVector<bool> commaShown(t.size(), false);
    for (int k = 0; k < t.size(); ++k) {
        if (t[k].kind != Token::Comma)
            continue;
        // The three cases, with numbers: "#,##0" groups; "0," divides 1234567 by 1000 and shows
        // 1235; "0.0,," divides 12345678 twice and shows 12.3. The division has to happen before
        // decimalDigits() rounds.
        if (k > firstIntPh && k < lastIntPh && firstIntPh >= 0) {
            thousands = true;
        } else if (lastIntPh >= 0 && k > lastIntPh && k < intEnd) {
            if (onlyCommasBetween(lastIntPh, k) && exponentAt < 0)
                x /= 1000;
            else
                commaShown[k] = true;
        } else if (lastPh >= intEnd && k > lastPh && k < mantissaEnd && exponentAt < 0 && onlyCommasBetween(lastPh, k)) {
            x /= 1000;
        } else {
            commaShown[k] = true;
        }
    }
    QString intText;
    QVector<QString> intPieces;
    QString fracText;
    QString expText;
    if (exponentAt >= 0) {
        const int width = qMax(1, intPh.size());
        int exponent = 0;
        if (x != 0) {
            // With several integer placeholders and a "#" among them the exponent is a multiple of
            // their number. "##0.0E+0" shows 12345 as "12.3E+3", as 4 goes down to 3. Flooring
            // also takes negative exponents down, so -4 becomes -6 and 0.00012 shows "120.0E-6".
            // Otherwise the mantissa fills all integer placeholders.
            exponent = int(std::floor(std::log10(x)));
            if (intPh.contains(QLatin1Char('#')) && width > 1)
                exponent = int(std::floor(double(exponent) / width)) * width;
            else
                exponent -= width - 1;
        }
        double mantissa = x / std::pow(10.0, exponent);
        QString ip;
        QString fp;
        decimalDigits(mantissa, fracPh.size(), &ip, &fp);
        // Rounding can add a digit to the mantissa. With "0.00E+00" the value 9.999 first gives
        // "10.00", so the exponent goes up by one and the digits are made again from x, giving
        // "1.00E+01".
        if (x != 0 && ip.size() > width && !(intPh.contains(QLatin1Char('#')) && width > 1)) {
            exponent += 1;
            decimalDigits(x / std::pow(10.0, exponent), fracPh.size(), &ip, &fp);
        }
        intPieces = fillRightPieces(intPh, ip);
        fracText = fillLeft(fracPh, fp);
        // "E+" shows a sign for every exponent, "E-" only for negative ones.
        const QString sign = exponent < 0 ? QStringLiteral("-") : (t[exponentAt].text == QLatin1String("+") ? QStringLiteral("+") : QString());
        QString digits = QString::number(std::abs(exponent));
        while (digits.size() < expPh.size())
            digits.prepend(QLatin1Char('0'));
        expText = QLatin1Char('E') + sign + digits;
    } else {
        QString ip;
        decimalDigits(x, fracPh.size(), &ip, &fracText);
        fracText = fillLeft(fracPh, fracText);
        if (thousands) {
            // The least number of digits, counted from the leftmost "0" placeholder to the end.
            // "0,000" needs four, so 5 becomes "0005" and then "0,005"; "#,##0" needs one.
            int zeros = 0;
            for (int p = intPh.size() - 1; p >= 0; --p) {
                if (intPh.at(p) == QLatin1Char('0'))
                    zeros = intPh.size() - p;
            }
            while (ip.size() < zeros)
                ip.prepend(QLatin1Char('0'));
            // The grouped number goes whole into the first piece, and the other placeholders stay
            // empty.
            intPieces = QVector<QString>(intPh.size());
            if (!intPieces.isEmpty())
                intPieces[0] = groupThousands(ip);
        } else {
            intPieces = fillRightPieces(intPh, ip);
        }
        // With no integer placeholder there are no pieces, so the digits are kept here for the
        // decimal point to print: ".00" shows 12.5 as "12.50" and 0.5 as ".50".
        if (intPh.isEmpty())
            intText = ip;
    }
    for (const QString &piece : intPieces)
        intText += piece;
    // Integer digits come out at the first integer placeholder, fraction digits at the first
    // fraction placeholder; literals keep their places.
    int firstFracPh = -1;
    for (int k = intEnd; k < mantissaEnd && firstFracPh < 0; ++k) {
        if (t[k].kind == Token::Placeholder)
            firstFracPh = k;
    }
    QString out;
    // Steps through intPieces in the order in which intPh was filled, so each integer placeholder
    // gets its own piece. Later fraction placeholders and those of the exponent print nothing,
    // because their digits have already come out together.
    int intIndex = 0;
    for (int k = 0; k < t.size(); ++k) {
        const Token &token = t[k];
        switch (token.kind) {
        case Token::Placeholder:
            if (k < intEnd && intIndex < intPieces.size())
                out += intPieces[intIndex++];
            else if (k == firstFracPh)
                out += fracText;
            break;
        case Token::Point:
            // A format without integer placeholders (".00") still shows the integer digits.
            if (k == pointAt)
                out += (firstIntPh < 0 ? intText : QString()) + QLatin1Char('.');
            else
                out += token.text;
            break;
        case Token::Comma:
            if (commaShown[k])
                out += QLatin1Char(',');
            break;
        case Token::Exponent:
            if (k == exponentAt)
                out += expText;
            break;
        case Token::Literal:
        case Token::Percent:
        case Token::Slash:
            out += token.text;
            break;
        default:
            break;
        }
    }
    // Only the digits of the number are tested, not literals or the exponent: -0.004 with "0.00"
    // shows "0.00" without a minus sign.
    return negative && hasNonZeroDigit(intText + fracText) ? QLatin1Char('-') + out : out;
}

// English names whatever the system's language is, indexed by month - 1.
const char *const monthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                  "August", "September", "October", "November", "December"};
// Starts with Monday to match QDate::dayOfWeek() - 1.
const char *const dayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Fills with zeros up to the width; a longer number is not cut.
QString pad(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// Shows a serial date: the whole part counts days and the fraction is the time of day, so 0.75 is
// 18:00. The parts are worked out once from a rounded count of units, and the tokens then pick
// from them.
QString formatDate(const Section &section, double value, bool date1904)
{
    const QVector<Token> &t = section.tokens;
    // Serial days before the first day or past 9999-12-31 have no date: the cell shows hashes.
    const double lastSerial = date1904 ? 2957003 : 2958465;
    // The bound is one day past the last serial, so that times on the last day still show.
    if (value < 0 || value >= lastSerial + 1)
        return QStringLiteral("########");
    // Both must be known before anything is printed: the precision decides the rounding, and in
    // "h:mm AM/PM" the hour comes before the mark that changes it.
    int subDigits = 0;
    bool twelveHour = false;
    for (const Token &token : t) {
        if (token.kind == Token::SubSecond)
            subDigits = qMax(subDigits, token.count);
        else if (token.kind == Token::AmPm)
            twelveHour = true;
    }
    // Rounded to the smallest unit shown, so 23:59:59.6 shows as the next day's 00:00:00.
    const double scale = std::pow(10.0, subDigits);
    // Counts seconds, or tenths to thousandths of them, since the start. Rounding once here
    // carries through minutes, hours and days together. The largest count is about 2.6e14, which a
    // qint64 holds easily.
    const qint64 units = std::llround(value * 86400.0 * scale);
    const qint64 totalSeconds = units / qint64(scale);
    const qint64 fraction = units % qint64(scale);
    const qint64 days = totalSeconds / 86400;
    const qint64 secondOfDay = totalSeconds % 86400;
    const int hour = int(secondOfDay / 3600);
    const int minute = int(secondOfDay / 60 % 60);
    const int second = int(secondOfDay % 60);
    // These values stay for serials below 1 in the 1900 system, so a pure time has the date 0
    // January 1900.
    int year = 1900;
    int month = 1;
    int day = 0;
    int weekday = 0; // 0 Monday
    if (date1904) {
        // In this system serial 0 is 1 January 1904 itself.
        const QDate d = QDate(1904, 1, 1).addDays(days);
        year = d.year();
        month = d.month();
        day = d.day();
        weekday = d.dayOfWeek() - 1;
    } else if (days == 60) {
        // The 1900 date system counts a 29 February 1900 that the calendar never had.
        year = 1900;
        month = 2;
        day = 29;
        weekday = 2;
    } else if (days > 0) {
        // Two base days make up for the extra 29 February: serial 1 is 1 January 1900 and 59 is 28
        // February, counted from 31 December 1899. From 61, which is 1 March, the count starts a
        // day earlier. Serial 45000 is 15 March 2023.
        const QDate d = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
        year = d.year();
        month = d.month();
        day = d.day();
        weekday = d.dayOfWeek() - 1;
    } else {
        weekday = 5;
    }
    QString out;
    for (const Token &token : t) {
        switch (token.kind) {
        case Token::Literal:
            out += token.text;
            break;
        case Token::Year:
            out += token.count <= 2 ? pad(year % 100, 2) : pad(year, 4);
            break;
        case Token::Month:
            // Three letters give "Mar", five only the initial "M", and four or more than five the
            // full name.
            if (token.count == 1)
                out += QString::number(month);
            else if (token.count == 2)
                out += pad(month, 2);
            else if (token.count == 3)
                out += QString::fromLatin1(monthNames[month - 1]).left(3);
            else if (token.count == 5)
                out += QString::fromLatin1(monthNames[month - 1]).left(1);
            else
                out += QString::fromLatin1(monthNames[month - 1]);
            break;
        case Token::Day:
            if (token.count == 1)
                out += QString::number(day);
            else if (token.count == 2)
                out += pad(day, 2);
            else if (token.count == 3)
                out += QString::fromLatin1(dayNames[weekday]).left(3);
            else
                out += QString::fromLatin1(dayNames[weekday]);
            break;
        case Token::WeekdayCn: {
            static const QString names[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                            QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                            QStringLiteral("日")};
            // "aaa" gives the bare numeral of the weekday, and four or more letters put the word
            // for week in front.
            out += (token.count >= 4 ? QStringLiteral("星期") : QString()) + names[weekday];
            break;
        }
        case Token::Hour: {
            // On a twelve-hour clock midnight and noon both show as 12, so 0:30 is 12:30 in the
            // morning form.
            int h = hour;
            if (twelveHour) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += token.count >= 2 ? pad(h, 2) : QString::number(h);
            break;
        }
        case Token::Minute:
            out += token.count >= 2 ? pad(minute, 2) : QString::number(minute);
            break;
        case Token::Second:
            out += token.count >= 2 ? pad(second, 2) : QString::number(second);
            break;
        case Token::SubSecond: {
            // The fraction is padded to the finest precision before it is cut to this token's
            // length: 5 hundredths with "ss.00" must show ".05", not ".5".
            const QString digits = pad(fraction, subDigits);
            out += QLatin1Char('.') + digits.left(token.count);
            break;
        }
        case Token::Elapsed: {
            // Elapsed units count from serial 0 and do not wrap: "[h]:mm" shows 1.5 as "36:00". An
            // ordinary minutes token beside them still runs from 0 to 59.
            const qint64 whole = token.text == QLatin1String("h") ? totalSeconds / 3600
                : token.text == QLatin1String("m")                ? totalSeconds / 60
                                                                  : totalSeconds;
            out += pad(whole, token.count);
            break;
        }
        case Token::AmPm:
            // Uses the 24-hour value, since the one printed no longer tells morning from
            // afternoon.
            out += hour < 12 ? token.text : token.text2;
            break;
        default:
            break;
        }
        // Stands outside the switch, so the break ends the loop and a long code cannot grow the
        // text without bound; format() does the exact cut.
        if (out.size() > CXlsxNumberFormat::maxLength)
            break;
    }
    return out;
}

// Compares the signed cell value exactly, without rounding to what the section would show. An
// operator not listed falls to the last line, which is where "=" is handled.
bool conditionHolds(const Section &s, double v)
{
    if (s.op == QLatin1String("<"))
        return v < s.operand;
    if (s.op == QLatin1String("<="))
        return v <= s.operand;
    if (s.op == QLatin1String(">"))
        return v > s.operand;
    if (s.op == QLatin1String(">="))
        return v >= s.operand;
    if (s.op == QLatin1String("<>"))
        return v != s.operand;
    return v == s.operand;
}

} // namespace

namespace CXlsxNumberFormat {

// Ids without an entry give an empty code, which format() treats as General and formatText() as no
// change.
QString builtInCode(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("\"$\"#,##0_);(\"$\"#,##0)");
    case 6: return QStringLiteral("\"$\"#,##0_);[Red](\"$\"#,##0)");
    case 7: return QStringLiteral("\"$\"#,##0.00_);(\"$\"#,##0.00)");
    case 8: return QStringLiteral("\"$\"#,##0.00_);[Red](\"$\"#,##0.00)");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return QStringLiteral("m/d/yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yyyy h:mm");
    case 27: case 36: case 50: case 52: case 57: return QStringLiteral("yyyy\"年\"m\"月\"");
    case 28: case 29: case 51: case 53: case 54: case 58: return QStringLiteral("m\"月\"d\"日\"");
    case 30: return QStringLiteral("m-d-yy");
    case 31: return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32: return QStringLiteral("h\"时\"mm\"分\"");
    case 33: return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    case 34: case 55: return QStringLiteral("上午/下午h\"时\"mm\"分\"");
    case 35: case 56: return QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    // Once parsed, "_(" and "_)" are spaces and "* " is nothing: 1234 shows as " 1,234 ", -1234 as
    // " (1,234)" and 0 as " - ".
    case 41: return QStringLiteral("_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)");
    case 42: return QStringLiteral("_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)");
    case 43: return QStringLiteral("_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)");
    case 44: return QStringLiteral("_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mmss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

// Shows up to 15 significant digits without trailing zeros, so the sum 0.1 + 0.2 appears as 0.3.
// The zero test comes first and also keeps a negative zero from getting a sign.
QString general(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0");
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    QString digits;
    int exponent = 0;
    significantDigits(std::fabs(value), &digits, &exponent);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // Plain notation covers exponents from -9 to 20. Outside that, 1e21 shows as "1E+21" and
    // 1.5e-10 as "1.5E-10".
    if (exponent >= 21 || exponent <= -10) {
        QString out = sign + digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        return out + QStringLiteral("E") + (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
            + pad(std::abs(exponent), 2);
    }
    QString intPart;
    QString fracPart;
    if (exponent >= 0) {
        // The zeros chopped off above are put back where they carry weight: 1200 has the digits
        // "12" and exponent 3, so two zeros are added.
        intPart = digits.left(exponent + 1);
        intPart += QString(exponent + 1 - intPart.size(), QLatin1Char('0'));
        fracPart = digits.mid(exponent + 1);
    } else {
        intPart = QStringLiteral("0");
        // For 0.05 the exponent is -2, which gives one zero before the digit 5.
        fracPart = QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return sign + intPart + (fracPart.isEmpty() ? QString() : QLatin1Char('.') + fracPart);
}

// Chooses a section for the value, then a formatter for the section. An empty, overlong or
// "General" code skips all that, and the result is never longer than maxLength.
QString format(double value, const QString &code, bool date1904)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (code.isEmpty() || code.size() > maxCodeLength || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return general(value);
    // A sheet uses a handful of formats for thousands of cells: each code is parsed once.
    thread_local QHash<QString, QVector<Section>> parsed;
    // The key is the code alone, since parsing does not depend on the date system. Being per
    // thread, the table needs no lock.
    auto found = parsed.constFind(code);
    if (found == parsed.constEnd()) {
        // Bounds the memory: the table is emptied before a new code would go past 512 entries. No
        // reference into it is held at this point.
        if (parsed.size() >= 512)
            parsed.clear();
        QVector<Section> fresh;
        for (const QString &text : splitSections(code))
            fresh << parseSection(text);
        found = parsed.insert(code, fresh);
    }
    const QVector<Section> &sections = *found;
    // A fourth section, or a lone section with '@' and no digits, is for texts only.
    int numeric = sections.size();
    if (numeric == 4)
        numeric = 3;
    int chosen = 0;
    bool absolute = false;
    bool conditional = false;
    // Only the first two sections can bring in conditions; a condition in the third does not
    // switch the choice to this mode.
    for (int i = 0; i < qMin(numeric, 2); ++i)
        conditional = conditional || sections[i].hasCondition;
    if (conditional) {
        // The first condition that holds wins, else the first section without one, else hashes.
        // With "[>=100]0;0.0" the value 150 shows "150" and 5 shows "5.0". The sign is kept here,
        // so -5 shows "-5.0".
        chosen = -1;
        for (int i = 0; i < qMin(numeric, 2); ++i) {
            if (sections[i].hasCondition && conditionHolds(sections[i], value)) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0) {
            for (int i = 0; i < numeric; ++i) {
                if (!sections[i].hasCondition) {
                    chosen = i;
                    break;
                }
            }
        }
        if (chosen < 0)
            return QStringLiteral("########");
    } else if (numeric >= 2 && value < 0) {
        // The second section brings its own marks for negative numbers, so the sign is taken off:
        // "0;(0)" shows -5 as "(5)". With only two sections zero goes to the first.
        chosen = 1;
        absolute = true;
    } else if (numeric >= 3 && value == 0) {
        chosen = 2;
    }
    const Section &section = sections[chosen];
    const double v = absolute ? std::fabs(value) : value;
    QString text;
    // The order settles mixed sections: date parts win over digits, and "@" shows the plain number
    // only where neither digits nor General ask for one.
    if (section.isDate)
        text = formatDate(section, v, date1904);
    else if (section.hasAt && !section.hasNumber && !section.hasGeneral)
        text = general(v);
    else
        text = formatNumber(section, v);
    if (text.size() > maxLength)
        text.truncate(maxLength);
    return text;
}

// Applies a code to a text cell: the fourth section if there is one, else the first with "@", else
// the text stays as it is. The code "No. "@ with its quoted prefix shows 12A as "No. 12A".
QString formatText(const QString &text, const QString &code)
{
    if (code.isEmpty() || code.size() > maxCodeLength)
        return text;
    const QStringList texts = splitSections(code);
    int at = -1;
    // The fourth section is taken even when it is empty, so the code ";;;" hides the text.
    if (texts.size() == 4) {
        at = 3;
    } else {
        for (int i = 0; i < texts.size(); ++i) {
            if (parseSection(texts.at(i)).hasAt) {
                at = i;
                break;
            }
        }
    }
    if (at < 0)
        return text;
    QString out;
    // Only literals and "@" are printed; digits and date letters have no meaning for a text.
    for (const Token &token : parseSection(texts.at(at)).tokens) {
        if (token.kind == Token::At)
            out += text;
        else if (token.kind == Token::Literal)
            out += token.text;
        if (out.size() > maxLength)
            break;
    }
    // The limit never falls below the length of the text itself, so a long text shown with a plain
    // "@" is not shortened.
    return out.left(qMax(maxLength, text.size()));
}

} // namespace CXlsxNumberFormat
