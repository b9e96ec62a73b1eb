// Values of data sets: missing codes, formats and the texts of values.
//
// A numeric value is a double; a missing value is a NaN whose low payload
// byte says which missing value it is ('.' for the ordinary one, 'A' to 'Z'
// and '_' for the special ones), so the special values stay distinct
// through the module's raw 8-byte copies. A character value is its bytes.
// Formatting turns a value into the text the procedure groups and labels
// by: the variable's format when it has one, else the default of 12
// characters with as many significant digits as fit.
#ifndef DUALMAP_HOST_DATA_VALUES_H
#define DUALMAP_HOST_DATA_VALUES_H

#include <map>
#include <string>
#include <string_view>

namespace host {

// The missing value of code '.', 'A'..'Z' or '_' (other codes give '.').
double missing_code(char code);

// The code of a missing value, or 0 when value is not missing.
char missing_kind(double value);

// Reads a numeric cell: "" or "." (blanks around allowed) is missing,
// ".A".."._" (either case) a special missing value, else a decimal number
// (sign, digits, point, exponent; no words such as "inf"). Returns false
// when the cell is not a number.
bool parse_number(std::string_view text, double *value);

// The order of numbers in sorting: ._ < . < .A < ... < .Z < every number.
// Returns <0, 0 or >0.
int compare_numbers(double a, double b);

// A variable's format.
struct Format {
    enum class Kind { None, Number, Text, Labels };
    Kind kind = Kind::None;
    int width = 0;       // Number, Text: the width; Labels: the widest text
    int decimals = 0;    // Number: digits after the point
    // Labels: texts by value. Numeric variables key by the value's canonical
    // text (shortest round-trip form; "." or ".A" for missing values).
    std::map<std::string, std::string> labels;
};

// The default text of a number in width characters, right-aligned: the
// form (plain or with an exponent, "1E15") that shows the value most
// exactly, without trailing zeros; missing values as "." or ".A".
// Stars when not even the exponent form fits.
std::string format_best(double value, int width);

// The number in the shortest text that reads back as the same double
// ("0.1", "1e+102"); "." or ".A" for missing values.
std::string shortest_number(double value);

// The width of the formatted values of a variable: the format's width, or
// 12 for a number without one, 0 for a text without one.
int format_width(const Format &format, bool numeric);

// The formatted text of a number, exactly format_width characters wide
// (numbers right-aligned, labels left-aligned).
std::string format_number(const Format &format, double value);

// The formatted text of a character value: the label or the bytes, cut or
// blank-padded to width (the format width, or the value's length when the
// variable has no format).
std::string format_text(const Format &format, std::string_view value, int width);

// Reads a format written as "8.2", "8." or "8" (for a number: width and
// decimals; for a text: its width), or returns false.
bool parse_format(const std::string &text, bool numeric, Format *format);

}  // namespace host

#endif
