// Statements that do not parse: each is reported once, with the program
// line and column of the offending token, what was expected and what was
// found, and the environment block's parse error indicator is set.
#include <gtest/gtest.h>

#include "module/com.h"
#include "tests/parser/outcome.h"

namespace {

using ptest::Outcome;

// SetUp runs ptest::write_sample on a fresh fixture before every test, so each parse below starts
// from the same fixture state.
class Errors : public ::testing::Test {
protected:
    void SetUp() override { ptest::write_sample(f_); }
    dmtest::HostFixture f_;
};

TEST_F(Errors, ReportedOnceWithPositionExpectedAndFound)
{
    struct Case {
        const char *statements;
        const char *log;
    };
    // Columns count from 1 and point at the token found, not at the one expected: in "DUALMAP
    // DATA=t DIMENS=0;" the '0' is the 23rd character. At the end of the input the column is one
    // past the last character, so the 14 characters of "DUALMAP DATA=t" give column 15. A scanner
    // error reports where the unclosed string starts, column 14 for the quote after "DATA=".
    const Case cases[] = {
        // range checks
        {"DUALMAP DATA=t DIMENS=0;",
         "ERROR: line 1, column 23: expected an integer from 1 to 32767 after 'DIMENS=', found '0'.\n"},
        {"DUALMAP DATA=t NVARS=40000;",
         "ERROR: line 1, column 22: expected an integer from 1 to 32767 after 'NVARS=', found '40000'.\n"},
        {"DUALMAP DATA=t N=32768;",
         "ERROR: line 1, column 18: expected an integer from 1 to 32767 after 'N=', found '32768'.\n"},
        {"DUALMAP DATA=t ROW=DAD1/3;",
         "ERROR: line 1, column 25: expected the integer 2 after 'DAD1/', found '3'.\n"},
        {"DUALMAP DATA=t COLUMN=DBID1/0;",
         "ERROR: line 1, column 29: expected the integer 2 after 'DBID1/', found '0'.\n"},
        {"DUALMAP DATA=t SINGULAR=2;",
         "ERROR: line 1, column 25: expected a number from 0 to 1 after 'SINGULAR=', found '2'.\n"},
        {"DUALMAP DATA=t MININERTIA='03jan1960'd;",
         "ERROR: line 1, column 27: expected a number from 0 to 1 after 'MININERTIA=', "
         "found ''03jan1960'd'.\n"},
        // wrong token class or keyword
        {"DUALMAP DATA=t N=3.5;",
         "ERROR: line 1, column 18: expected an integer from 1 to 32767 after 'N=', found '3.5'.\n"},
        {"DUALMAP DATA=t PROFILE=DAD;",
         "ERROR: line 1, column 24: expected 'ROW', 'COLUMN', 'BOTH' or 'NONE' after 'PROFILE=', "
         "found 'DAD'.\n"},
        {"DUALMAP DATA=t PRINT=ALL;",
         "ERROR: line 1, column 22: expected 'PERCENT', 'FREQ' or 'BOTH' after 'PRINT=', found 'ALL'.\n"},
        {"DUALMAP DATA=t ROW=DB;",
         "ERROR: line 1, column 20: expected 'DAD', 'DA', 'AD', 'A', 'DAD1' or 'DAID1' after 'ROW=', "
         "found 'DB'.\n"},
        {"DUALMAP DATA=t ROW=DAD1;",
         "ERROR: line 1, column 24: expected '/' after 'DAD1', found ';'.\n"},
        {"DUALMAP DATA=t FOO;",
         "ERROR: line 1, column 16: expected an option, '(' or ';' after 't', found 'FOO'.\n"},
        {"DUALMAP DATA=t NOROW=NONE;",
         "ERROR: line 1, column 22: expected 'DATA', 'PRINT' or 'BOTH' after 'NOROW=', found 'NONE'.\n"},
        {"DUALMAP DATA=t PLOTS(ALL);",
         "ERROR: line 1, column 22: expected 'FLIP' after 'PLOTS(', found 'ALL'.\n"},
        {"DUALMAP DATA=t PLOTS=();",
         "ERROR: line 1, column 23: expected 'ALL' or 'NONE' after 'PLOTS=(', found ')'.\n"},
        {"DUALMAP DATA=t DIMENS 2;",
         "ERROR: line 1, column 23: expected '=' after 'DIMENS', found '2'.\n"},
        {"DUALMAP DATA=;",
         "ERROR: line 1, column 14: expected a data set name after 'DATA=', found ';'.\n"},
        {"DUALMAP DATA=t",
         "ERROR: line 1, column 15: expected an option, '(' or ';' after 't', found the end of the statements.\n"},
        {"TABLES a;", "ERROR: line 1, column 1: expected 'DUALMAP', found 'TABLES'.\n"},
        {"DUALMAP DATA=t; DUALMAP;",
         "ERROR: line 1, column 17: expected a statement or the end of the statements after ';', "
         "found 'DUALMAP'.\n"},
        {"DUALMAP DATA=t;\nTABLES a;\n  FOO b;",
         "ERROR: line 3, column 3: expected a statement or the end of the statements after ';', "
         "found 'FOO'.\n"},
        {"DUALMAP DATA=t; WEIGHT;",
         "ERROR: line 1, column 23: expected a variable name after 'WEIGHT', found ';'.\n"},
        {"DUALMAP DATA=t; WEIGHT a b;",
         "ERROR: line 1, column 26: expected ';' after 'a', found 'b'.\n"},
        {"DUALMAP DATA=t; TABLES a-;",
         "ERROR: line 1, column 26: expected a variable name, 'NUMERIC', 'CHARACTER', 'CHAR' or '-' "
         "after 'a-', found ';'.\n"},
        {"DUALMAP DATA=t; TABLES a 5;",
         "ERROR: line 1, column 26: expected a variable name, '-', ':', ',' or ';' after 'a', "
         "found '5'.\n"},
        {"DUALMAP DATA=t; TABLES a, b, c;",
         "ERROR: line 1, column 28: expected a variable name, '-', ':' or ';' after 'b', found ','.\n"},
        {"DUALMAP DATA=t; BY;",
         "ERROR: line 1, column 19: expected a variable name, 'DESCENDING' or 'NOTSORTED' after 'BY', "
         "found ';'.\n"},
        {"DUALMAP DATA=t; BY DESCENDING;",
         "ERROR: line 1, column 30: expected a variable name after 'DESCENDING', found ';'.\n"},
        {"DUALMAP DATA=t; TABLES a > b;",
         "ERROR: line 1, column 26: expected a variable name, '-', ':', ',' or ';' after 'a', "
         "found '>'.\n"},
        // scanner errors are reported the same way
        {"DUALMAP DATA='t;", "ERROR: line 1, column 14: the quoted string that starts here is not closed.\n"},
    };
    // Each case is parsed by itself. Together the three checks require the indicator to be set,
    // the log to be exactly this one line and the error count to be exactly one, so a parser that
    // reports the same token twice, or goes on to report a second error, fails.
    for (const Case &c : cases) {
        Outcome o = ptest::parse(f_, c.statements);
        EXPECT_NE(o.parse_error, 0) << c.statements;
        EXPECT_EQ(o.log, c.log) << c.statements;
        EXPECT_EQ(o.errors, 1) << c.statements;
    }
}

TEST_F(Errors, LineNumbersCountFromTheStepsFirstLine)
{
    // run_step starts steps at program line 1; host::run_as_step passes the
    // step's own first line, which the scanner adds to.
    Outcome o = ptest::parse(f_, "\n\nDUALMAP DATA=t\n   DIMENS=0;");
    EXPECT_EQ(o.log, "ERROR: line 4, column 11: expected an integer from 1 to 32767 after 'DIMENS=', "
                     "found '0'.\n");
}

// The third argument to ptest::parse sets environment block entries before the parse. With neither
// entry set, the log holds no trace lines, and each switch adds only its own SYN: or SEM: lines.
TEST_F(Errors, TracesFollowTheSynAndSemSwitches)
{
    Outcome quiet = ptest::parse(f_, "DUALMAP DATA=t; TABLES a;");
    EXPECT_EQ(quiet.log.find("SYN:"), std::string::npos);
    EXPECT_EQ(quiet.log.find("SEM:"), std::string::npos);

    Outcome syn = ptest::parse(f_, "DUALMAP DATA=t; TABLES a;", {{DMAP_ENV_SYN, 1}});
    // A SYN line gives the token's position, its text and the class it was read as; in "DUALMAP
    // DATA=t; TABLES a;" the 'a' is column 24 and is read as NAMEX.
    EXPECT_NE(syn.log.find("SYN: line 1, column 1: 'DUALMAP' as DUALMAP\n"), std::string::npos) << syn.log;
    EXPECT_NE(syn.log.find("SYN: line 1, column 24: 'a' as NAMEX\n"), std::string::npos) << syn.log;
    EXPECT_EQ(syn.log.find("SEM:"), std::string::npos);

    Outcome sem = ptest::parse(f_, "DUALMAP DATA=t NOPRINT; TABLES a;", {{DMAP_ENV_SEM, 1}});
    EXPECT_NE(sem.log.find("SEM: action"), std::string::npos) << sem.log;
    // A SEM action line ends with the opcode and then its parameters, so NOPRINT's action appears
    // as the opcode 5 followed by the single parameter 5.
    EXPECT_NE(sem.log.find(" opcode 5 5\n"), std::string::npos) << sem.log;  // flag 5
    EXPECT_EQ(sem.log.find("SYN:"), std::string::npos);
}

}  // namespace
