// Sub-statements and variable lists: every statement alias, every element
// form resolved against a CSV data set, the BY list, and the checks that
// name the variable at fault.
#include <gtest/gtest.h>

#include "tests/parser/outcome.h"

namespace {

using ptest::Outcome;

// Each test writes the sample t.csv first. ok prefixes "DUALMAP DATA=t; ", which is 16 characters,
// so the sub-statements begin at column 17; it also requires no parse error and no "ERROR:" in the
// log.
class Statements : public ::testing::Test {
protected:
    void SetUp() override { ptest::write_sample(f_); }

    Outcome ok(const std::string &statements)
    {
        Outcome o = ptest::parse(f_, "DUALMAP DATA=t; " + statements);
        EXPECT_EQ(o.parse_error, 0) << statements << "\n" << o.log;
        EXPECT_EQ(o.errors, 0) << statements << "\n" << o.log;
        return o;
    }

    dmtest::HostFixture f_;
};

// Variables of the sample: id x1 x2 x3 city a b c ab1 ab2 row col = 1..12.
TEST_F(Statements, StatementKeywordsAndAliasesFillTheirSlots)
{
    // slot is the result slot the statement fills (1 VAR, 2 WEIGHT, 3 SUPPLEMENTARY, 4 TABLES, 6
    // ID), and list holds the variable numbers of the sample.
    struct Case {
        const char *text;
        int slot;
        std::vector<int> list;
    };
    const Case cases[] = {
        {"VAR a b;", 1, {6, 7}},          {"VARS a;", 1, {6}},
        {"VARIABLES a;", 1, {6}},         {"VARIABLE a;", 1, {6}},
        {"TABLES a b;", 4, {6, 7}},       {"TABLE a;", 4, {6}},
        {"TABEL a;", 4, {6}},             {"TABELS a;", 4, {6}},
        {"TAB a;", 4, {6}},               {"SUPPLEMENTARY b;", 3, {7}},
        {"SUPVAR b;", 3, {7}},            {"SUPPLEMENTAL b;", 3, {7}},
        {"SUP b;", 3, {7}},               {"SUPVARS b;", 3, {7}},
        {"VARSUP b;", 3, {7}},            {"WEIGHT c;", 2, {8}},
        {"WEI c;", 2, {8}},               {"WEIGHTS c;", 2, {8}},
        {"ID city;", 6, {5}},             {"id x1;", 6, {2}},
    };
    for (const Case &c : cases) {
        Outcome o = ok(c.text);
        const ptest::Slot &s = o.slots[static_cast<size_t>(c.slot)];
        EXPECT_TRUE(s.given) << c.text;
        EXPECT_EQ(s.list, c.list) << c.text;
        EXPECT_EQ(s.count, static_cast<int>(c.list.size())) << c.text;
        // Checks that no other list slot from 1 to 6 is filled; slot 0, the BY list, is not
        // checked here.
        for (int k = 1; k <= 6; ++k) {
            if (k != c.slot) {
                EXPECT_FALSE(o.slots[static_cast<size_t>(k)].given) << c.text << " slot " << k;
            }
        }
    }
}

TEST_F(Statements, VariableListForms)
{
    struct Case {
        const char *list;
        std::vector<int> numbers;
    };
    // "--" follows the data set's column order (x2--b is 3..7), "-numeric-" and "-character-"
    // filter that range, "-" alone follows the numeric suffixes, and a prefix ignores case, so A:
    // picks up a, ab1 and ab2; an empty list still counts as given, with count 0.
    const Case cases[] = {
        {"x1 x3", {2, 4}},
        {"X1 CITY", {2, 5}},                     // names ignore case
        {"'city'n 'X2'N", {5, 3}},               // name literals
        {"x1-x3", {2, 3, 4}},                    // numbered range
        {"x3 - x3", {4}},
        {"ab1-ab2 x1", {9, 10, 2}},
        {"x2--b", {3, 4, 5, 6, 7}},              // positional range
        {"x2-numeric-b", {3, 4, 6, 7}},
        {"x2-character-b", {5}},
        {"x2-CHAR-b", {5}},
        {"ab:", {9, 10}},                        // prefix
        {"A:", {6, 9, 10}},
        {"_numeric_", {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}},
        {"_CHARACTER_", {5}},
        {"_char_", {5}},
        {"_all_", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"c x1-x2 ab: city", {8, 2, 3, 9, 10, 5}},
        {"row col", {11, 12}},                   // keywords elsewhere are names here
        {"", {}},
    };
    for (const Case &c : cases) {
        Outcome o = ok(std::string("TABLES ") + c.list + ";");
        EXPECT_EQ(o.slots[4].list, c.numbers) << c.list;
        EXPECT_EQ(o.slots[4].count, static_cast<int>(c.numbers.size())) << c.list;
    }
}

// A comma splits the rows (slot 4) from the columns (slot 5); with nothing before the comma, slot
// 4 is still given, with count 0, and without a comma slot 5 stays unset.
TEST_F(Statements, TablesColumnSide)
{
    Outcome both = ok("TABLES a b, c x1;");
    EXPECT_EQ(both.slots[4].list, (std::vector<int>{6, 7}));
    EXPECT_EQ(both.slots[5].list, (std::vector<int>{8, 2}));

    Outcome cols_only = ok("TABLES , b;");
    EXPECT_TRUE(cols_only.slots[4].given);
    EXPECT_EQ(cols_only.slots[4].count, 0);
    EXPECT_TRUE(cols_only.slots[4].list.empty());
    EXPECT_EQ(cols_only.slots[5].list, (std::vector<int>{7}));

    Outcome rows_only = ok("TABLES a;");
    EXPECT_FALSE(rows_only.slots[5].given);
}

// NOTSORTED and DESCENDING mark the variable that follows them, so x1 is descending only while
// city and col are notsorted; a trailing NOTSORTED marks no variable but still sets by_notsorted.
// Slot 0's count is the number of BY variables, and the input data set is given the same list.
TEST_F(Statements, ByList)
{
    Outcome o = ok("TABLES a; BY descending x1 NOTSORTED city NOTSORTED DESCENDING col;");
    ASSERT_EQ(o.by.size(), 3u);
    EXPECT_EQ(o.slots[0].count, 3);
    EXPECT_EQ(o.by[0].number, 2);
    EXPECT_TRUE(o.by[0].descending);
    EXPECT_FALSE(o.by[0].notsorted);
    EXPECT_EQ(o.by[1].number, 5);
    EXPECT_FALSE(o.by[1].descending);
    EXPECT_TRUE(o.by[1].notsorted);
    EXPECT_EQ(o.by[2].number, 12);
    EXPECT_TRUE(o.by[2].descending);
    EXPECT_TRUE(o.by[2].notsorted);
    EXPECT_TRUE(o.by_notsorted);
    EXPECT_TRUE(o.input_has_by);

    Outcome tail = ok("TABLES a; BY x1 city NOTSORTED;");
    ASSERT_EQ(tail.by.size(), 2u);
    EXPECT_FALSE(tail.by[0].notsorted);
    EXPECT_FALSE(tail.by[1].notsorted);
    EXPECT_TRUE(tail.by_notsorted);

    Outcome plain = ok("TABLES a; BY x1;");
    ASSERT_EQ(plain.by.size(), 1u);
    EXPECT_FALSE(plain.by_notsorted);

    Outcome none = ok("TABLES a;");
    EXPECT_FALSE(none.slots[0].given);
    EXPECT_FALSE(none.slots[7].has_by);
}

// Calls parse directly, so only the parse indicator is asserted; a "*" comment counts here even
// after leading spaces on its line.
TEST_F(Statements, CommentsAnywhere)
{
    Outcome o = ptest::parse(f_, "/* lead */ DUALMAP /* x */ DATA=t;\n* a comment; TABLES a /* in */ b;\n"
                                 "  * another comment ; WEIGHT c;");
    ASSERT_EQ(o.parse_error, 0) << o.log;
    EXPECT_EQ(o.slots[4].list, (std::vector<int>{6, 7}));
    EXPECT_EQ(o.slots[2].list, (std::vector<int>{8}));
}

// Columns follow from the 16-character prefix: in "TABLES a zz;", a is at column 24 and zz at 26.
// A problem inside a range is placed at the range's start, so x2--b reports city at column 21, and
// x1-x9 reports x4 at column 24.
TEST_F(Statements, VariableProblemsNameTheVariable)
{
    struct Case {
        const char *statements;
        const char *log;
    };
    const Case cases[] = {
        {"VAR a city;", "ERROR: line 1, column 23: variable 'city' is character, but VAR accepts "
                        "numeric variables only.\n"},
        {"VAR x2--b;", "ERROR: line 1, column 21: variable 'city' is character, but VAR accepts "
                       "numeric variables only.\n"},
        {"WEIGHT city;", "ERROR: line 1, column 24: variable 'city' is character, but WEIGHT "
                         "accepts numeric variables only.\n"},
        {"TABLES a zz;", "ERROR: line 1, column 26: variable 'zz' is not in data set t "
                         "(its variables are id, x1, x2, x3, city, a, b, c, ab1, ab2, row, col).\n"},
        {"TABLES x1-x9;", "ERROR: line 1, column 24: variable 'x4' is not in data set t (the closest names are x1, x2, "
                          "x3; its variables are id, x1, x2, x3, city, a, b, c, ab1, ab2, row, col).\n"},
        {"TABLES x3-x1;", "ERROR: line 1, column 24: the numbered range 'x3-x1' runs backwards.\n"},
        {"TABLES x1-ab2;", "ERROR: line 1, column 24: 'x1-ab2' is not a numbered range: both ends "
                           "need the same prefix followed by a number.\n"},
        {"TABLES b--a;", "ERROR: line 1, column 24: in the range b--a, a comes before b in data set t.\n"},
        {"TABLES zz:;", "ERROR: line 1, column 24: no variable of data set t begins with 'zz'.\n"},
        {"BY nope;", "ERROR: line 1, column 20: variable 'nope' is not in data set t "
                     "(its variables are id, x1, x2, x3, city, a, b, c, ab1, ab2, row, col).\n"},
        // a missing name is reported once, where it first stands
        {"TABLES zz, a; SUPPLEMENTARY zz; ID zz; TABLES a zz;",
         "ERROR: line 1, column 24: variable 'zz' is not in data set t "
         "(its variables are id, x1, x2, x3, city, a, b, c, ab1, ab2, row, col).\n"},
        // two problems in one statement are both reported
        {"TABLES p q;", "ERROR: line 1, column 24: variable 'p' is not in data set t "
                        "(its variables are id, x1, x2, x3, city, a, b, c, ab1, ab2, row, col).\n"
                        "ERROR: line 1, column 26: variable 'q' is not in data set t "
                        "(its variables are id, x1, x2, x3, city, a, b, c, ab1, ab2, row, col).\n"},
    };
    // The whole log must match exactly, so any extra message or a second report of the same name
    // fails the case.
    for (const Case &c : cases) {
        Outcome o = ptest::parse(f_, std::string("DUALMAP DATA=t; ") + c.statements);
        EXPECT_NE(o.parse_error, 0) << c.statements;
        EXPECT_EQ(o.log, c.log) << c.statements;
    }
}

// A VAR list that takes in the ID, the weight or a BY variable is
// allowed, with a warning naming the variable and its role.
TEST_F(Statements, VarListTakingInAnotherRoleIsWarned)
{
    // In the third case the warnings come for x1 (ID), then c (WEIGHT), then x2 (BY); a BY
    // variable that appears only in TABLES gives no warning.
    const char *weight = "WARNING: the VAR list takes in c, which is also the WEIGHT variable, so it is analysed as a "
                         "column of counts as well; leave it out of the VAR list.\n";
    const char *id = "WARNING: the VAR list takes in x1, which is also the ID variable, so it is analysed as a "
                     "column of counts as well; leave it out of the VAR list.\n";
    const char *by = "WARNING: the VAR list takes in x2, which is also the BY variable, so it is analysed as a "
                     "column of counts as well; leave it out of the VAR list.\n";
    struct Case {
        const char *statements;
        std::string log;
    } cases[] = {
        {"VAR a b; WEIGHT c; ID x1; BY x2;", ""},
        {"WEIGHT c; VARIABLES _NUMERIC_;", weight},
        {"VAR x1--x3 c; WEI c; ID x1; BY x2;", std::string(id) + weight + by},
        {"TABLES x1, x2; BY x2;", ""},
    };
    for (const Case &c : cases) {
        Outcome o = ok(c.statements);
        EXPECT_EQ(o.log, c.log) << c.statements;
    }
}

// A header that is no name is renamed; its text still names the variable
// as a name literal, unless that text is another variable's name.
TEST_F(Statements, HeaderTextsAsNameLiterals)
{
    // "tea.time" is no valid name and becomes tea_time, and the second header "how" clashes with
    // "How" and becomes how_2; 'how'n and HOW both resolve to How, variable 2.
    f_.write_work_file("h.csv", "tea.time,How,how,n\nyes,1,3,5\n");
    struct Case {
        const char *text;
        std::vector<int> list;
    } cases[] = {
        {"'tea.time'n tea_time", {1, 1}},
        {"'how'n how_2 HOW", {2, 3, 2}},
    };
    for (const Case &c : cases) {
        Outcome o = ptest::parse(f_, std::string("DUALMAP DATA=h; TABLES ") + c.text + ";");
        EXPECT_EQ(o.errors, 0) << o.log;
        EXPECT_EQ(o.slots[4].list, c.list) << c.text;
    }
}

}  // namespace
