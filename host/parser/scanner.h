// The statement scanner: turns a step's text into tokens for the parser.
//
// Words are kept as written; whether a word is a keyword or a name is
// decided by the parser from what the grammar expects at that point.
// Comments (/* ... */ anywhere, "* ... ;" where a statement starts) are
// dropped. Every token knows its program line and column so that errors can
// point at it.
#ifndef DUALMAP_HOST_PARSER_SCANNER_H
#define DUALMAP_HOST_PARSER_SCANNER_H

#include <string>
#include <string_view>
#include <vector>

namespace host::parser {

// Token classes, numbered as the terminals of the host scanner's classes in
// every grammar descriptor (entries 0..18 of the keyword table).
enum TokenClass {
    kEndStatement = 1,  // ';'
    kName = 2,          // a word: a name or, where the grammar says so, a keyword
    kString = 3,        // '...' or "..."
    kInteger = 4,
    kNumber = 5,
    kCompound = 6,      // lib.member
    kFormat = 7,        // name. or nameW.D
    kDate = 8,          // '01jan2020'd: days since 1960-01-01
    kTime = 9,          // '12:30't: seconds
    kDateTime = 10,     // '01jan2020:12:30'dt: seconds since 1960-01-01 00:00
    kMissing = 11,      // . or .A-.Z or ._
    kNameLiteral = 12,  // 'a b'n
    kCatalogName = 13,  // lib.cat.entry
    kPunctuation = 100, // one character of ( ) , - / : = < > + * ! | & ^ ~ %
    kEndOfInput = 101   // after the last statement
};

struct Token {
    int cls = kEndOfInput;
    std::string text;    // the source text as written
    std::string value;   // names as written; string and literal contents
    double number = 0;   // numbers, dates, times
    int line = 0;        // program line
    int column = 0;      // 1-based column in that line
    size_t begin = 0;    // byte offsets in the step's text
    size_t end = 0;
};

struct ScanError {
    int line = 0;
    int column = 0;
    std::string message;  // without position
};

// Scans `text`, whose first line is program line `first_line`. The tokens
// end with one kEndOfInput token. Returns false with *error at the first
// thing that is no token (an unclosed string or comment, an invalid date
// constant, a character outside the language).
bool scan(std::string_view text, int first_line, std::vector<Token> *tokens, ScanError *error);

// Days from 1960-01-01 to the given civil date (proleptic Gregorian).
long days_since_1960(int year, int month, int day);

}  // namespace host::parser

#endif
