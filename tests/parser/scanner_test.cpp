// The statement scanner: token classes, values, comments and positions.
#include <gtest/gtest.h>

#include "host/parser/scanner.h"

namespace {

using host::parser::ScanError;
using host::parser::Token;

// Expects the scan to succeed, printing the scanner's message if it fails, and returns every
// token, including the trailing end-of-input token.
std::vector<Token> scan_ok(const std::string &text, int first_line = 1)
{
    std::vector<Token> tokens;
    ScanError error;
    EXPECT_TRUE(host::parser::scan(text, first_line, &tokens, &error)) << error.message;
    return tokens;
}

// Each text must give exactly one token followed by kEndOfInput; text keeps the spelling as
// written, with quotes and suffix, while value drops them and undoes doubled quotes. A two-digit
// year is read as 20xx here: '1mar00'd gives 14670, the same as days_since_1960(2000, 3, 1). A
// date-time is days times 86400 plus seconds.
TEST(Scanner, ClassesAndValues)
{
    struct Case {
        const char *text;
        int cls;
        const char *value;
        double number;
    };
    // Dates count days from 1960-01-01: 2020-01-01 is 60 years with 15 leap
    // days later (1960..2016), 21915 days; 12:30 is 45000 seconds.
    const Case cases[] = {
        {"abc", host::parser::kName, "abc", 0},
        {"_x1", host::parser::kName, "_x1", 0},
        {"'it''s'", host::parser::kString, "it's", 0},
        {"\"say \"\"hi\"\"\"", host::parser::kString, "say \"hi\"", 0},
        {"'a b'n", host::parser::kNameLiteral, "a b", 0},
        {"'A B'N", host::parser::kNameLiteral, "A B", 0},
        {"42", host::parser::kInteger, "42", 42},
        {"0.25", host::parser::kNumber, "0.25", 0.25},
        {".5", host::parser::kNumber, ".5", 0.5},
        {"1e-8", host::parser::kNumber, "1e-8", 1e-8},
        {"'01jan1960'd", host::parser::kDate, "01jan1960", 0},
        {"'01jan2020'd", host::parser::kDate, "01jan2020", 21915},
        {"'31dec1959'D", host::parser::kDate, "31dec1959", -1},
        {"'1mar00'd", host::parser::kDate, "1mar00", 14670},
        {"'12:30't", host::parser::kTime, "12:30", 45000},
        {"'00:00:01.5't", host::parser::kTime, "00:00:01.5", 1.5},
        {"'01jan2020:12:30'dt", host::parser::kDateTime, "01jan2020:12:30", 21915.0 * 86400 + 45000},
        {"work.cars", host::parser::kCompound, "work.cars", 0},
        {"best12.", host::parser::kFormat, "best12", 0},
        {".", host::parser::kMissing, "", 0},
    };
    for (const Case &c : cases) {
        std::vector<Token> t = scan_ok(c.text);
        ASSERT_EQ(t.size(), 2u) << c.text;
        EXPECT_EQ(t[0].cls, c.cls) << c.text;
        EXPECT_EQ(t[0].value, c.value) << c.text;
        EXPECT_DOUBLE_EQ(t[0].number, c.number) << c.text;
        EXPECT_EQ(t[0].text, c.text) << c.text;
        EXPECT_EQ(t[1].cls, host::parser::kEndOfInput);
    }
}

// 31 days of January plus 29 of February give 60 for 1 March 1960; ten years of 365 days plus the
// leap days of 1960, 1964 and 1968 give 3653.
TEST(Scanner, DaysSince1960)
{
    EXPECT_EQ(host::parser::days_since_1960(1960, 1, 1), 0);
    EXPECT_EQ(host::parser::days_since_1960(1960, 3, 1), 60);   // 1960 is a leap year
    EXPECT_EQ(host::parser::days_since_1960(1970, 1, 1), 3653);
    EXPECT_EQ(host::parser::days_since_1960(2000, 3, 1), 14670);
}

// "--" comes out as two "-" tokens and "ab:" as a name followed by ":"; counting from 0, index 14
// is the ";" and index 15 is the empty end-of-input token.
TEST(Scanner, PunctuationRangesAndStatementEnds)
{
    std::vector<Token> t = scan_ok("x1-x5 a--d ab: ROW=DAD1/2;");
    std::vector<std::string> texts;
    for (const Token &k : t)
        texts.push_back(k.text);
    std::vector<std::string> want = {"x1", "-", "x5", "a", "-", "-", "d", "ab", ":",
                                     "ROW", "=", "DAD1", "/", "2", ";", ""};
    EXPECT_EQ(texts, want);
    EXPECT_EQ(t[14].cls, host::parser::kEndStatement);
}

// A statement that starts with "*" is dropped up to and including its ";", even at the end of the
// text, and a block comment may span lines.
TEST(Scanner, CommentsAreDropped)
{
    std::vector<Token> t = scan_ok("/* lead */ a /* mid\n */ b; * star comment; c;\n*last;");
    std::vector<std::string> texts;
    for (const Token &k : t)
        texts.push_back(k.text);
    std::vector<std::string> want = {"a", "b", ";", "c", ";", ""};
    EXPECT_EQ(texts, want);
}

TEST(Scanner, LinesAndColumnsCountFromTheStepsFirstLine)
{
    std::vector<Token> t = scan_ok("a\n  bb\tc\n\n d", 10);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].line, 10);
    EXPECT_EQ(t[0].column, 1);
    EXPECT_EQ(t[1].line, 11);
    EXPECT_EQ(t[1].column, 3);
    EXPECT_EQ(t[2].line, 11);
    EXPECT_EQ(t[2].column, 6);
    EXPECT_EQ(t[3].line, 13);
    EXPECT_EQ(t[3].column, 2);
}

// Each error is placed at the start of the offending token and echoes a date or time suffix in
// upper case; '29feb2019'd fails because 2019 is not a leap year, and the 33-character name is one
// over the limit of 32.
TEST(Scanner, Errors)
{
    struct Case {
        const char *text;
        int line, column;
        const char *message;
    };
    const Case cases[] = {
        {"a 'open", 1, 3, "the quoted string that starts here is not closed"},
        {"a\n /* open", 2, 2, "the comment that starts here is not closed with '*/'"},
        {"'32jan2020'd", 1, 1, "'32jan2020'D is not a valid date constant"},
        {"'29feb2019'd", 1, 1, "'29feb2019'D is not a valid date constant"},
        {"'12:60't", 1, 1, "'12:60'T is not a valid time constant"},
        {"a $b", 1, 3, "the character '$' is not allowed here"},
        {"x 3abc", 1, 3, "'3abc' is neither a number nor a name"},
        {"''n", 1, 1, "a name literal must have 1 to 32 characters"},
        {"abcdefghijabcdefghijabcdefghijabc", 1, 1,
         "the name 'abcdefghijabcdefghijabcdefghijabc' is longer than 32 characters"},
    };
    for (const Case &c : cases) {
        std::vector<Token> tokens;
        ScanError error;
        EXPECT_FALSE(host::parser::scan(c.text, 1, &tokens, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
    }
}

}  // namespace
