#ifndef CXLSXNUMBERFORMAT_H
#define CXLSXNUMBERFORMAT_H

#include <QString>

// Turns a cell's stored value into the text a spreadsheet shows for it under the cell's number
// format: dates and times from their serial numbers, percentages, fixed decimals, thousands
// separators, exponents, fractions, literal texts and the sections for negative numbers, zero and
// text. Colours and column widths of a format are not applied: the result is the text alone.
namespace CXlsxNumberFormat {

// The format code of a built-in format id as a spreadsheet with English (United States) settings
// shows it, plus the Chinese date and time formats; empty for General and for unknown ids.
QString builtInCode(int id);

// The text of a number under the format code; an empty code or "General" gives general().
// date1904 counts serial days from 1904-01-01 instead of 1900-01-01.
QString format(double value, const QString &code, bool date1904 = false);

// A text cell under the format code: the text section when the code has one, else the text as is.
QString formatText(const QString &text, const QString &code);

// A number in the General format: up to 15 significant digits, without trailing zeros, and in
// exponent form ("1.5E+21") only beyond what plain digits show sensibly.
QString general(double value);

// The longest text format() returns; longer codes or fills are cut there.
constexpr int maxLength = 256;

} // namespace CXlsxNumberFormat

#endif // CXLSXNUMBERFORMAT_H
