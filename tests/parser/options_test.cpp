// The DUALMAP statement and its options through the module's grammar and
// the host parser: every keyword and alias, the value forms and the flags
// and slots they fill.
#include <gtest/gtest.h>

#include "host/data/libraries.h"
#include "tests/parser/outcome.h"

namespace {

using ptest::Outcome;

// SetUp writes the sample data set into a fresh fixture before every test, as in the error tests.
class Options : public ::testing::Test {
protected:
    void SetUp() override { ptest::write_sample(f_); }

    // Parses "DUALMAP DATA=t <options>; TABLES a;" and expects success.
    Outcome ok(const std::string &options)
    {
        // The options go between DATA=t and the semicolon, so ok("") parses "DUALMAP DATA=t ;
        // TABLES a;". The Outcome is returned even when a check fails, so the caller's own checks
        // still run and report.
        Outcome o = ptest::parse(f_, "DUALMAP DATA=t " + options + "; TABLES a;");
        EXPECT_EQ(o.parse_error, 0) << options << "\n" << o.log;
        EXPECT_EQ(o.errors, 0) << options << "\n" << o.log;
        EXPECT_TRUE(o.has_result) << options;
        return o;
    }

    dmtest::HostFixture f_;
};

TEST_F(Options, FlagOptionsAndAliases)
{
    struct Case {
        const char *text;
        std::vector<int> flags;
    };
    // Each vector is the whole flag list expected, compared exactly, so an option that sets an
    // extra flag fails. Keywords match in any case, as "nop mca sho" shows. A value for NOROW= or
    // NOCOLUMN= adds its own flags to the option's flag, and BOTH sets both value flags. Repeating
    // FLIP sets flag 32 only once.
    const Case cases[] = {
        {"NOPRINT", {5}},   {"NOP", {5}},        {"SHORT", {6}},      {"SHO", {6}},
        {"OBSERVED", {7}},  {"OBS", {7}},        {"RP", {8}},         {"CP", {9}},
        {"CELLCHI2", {10}}, {"CEL", {10}},       {"EXPECTED", {11}},  {"EXP", {11}},
        {"DEVIATION", {12}}, {"DEV", {12}},      {"ALL", {16}},       {"NOROW", {17}},
        {"NOROWS", {17}},   {"NOR", {17}},       {"NOCOLUMN", {18}},  {"NOCOLS", {18}},
        {"NOCOL", {18}},    {"NOC", {18}},       {"NOCOLUMNS", {18}}, {"MISSING", {19}},
        {"MIS", {19}},      {"FREQOUT", {20}},   {"FRE", {20}},       {"MCA", {21}},
        {"BINARY", {23}},   {"BIN", {23}},       {"SOURCE", {28}},    {"SOU", {28}},
        {"BENZECRI", {29}}, {"BEN", {29}},       {"GREENACRE", {30}}, {"GRE", {30}},
        {"UNADJUSTED", {31}}, {"UNA", {31}},     {"PLOTS", {33}},     {"PLOT", {33}},
        {"PLO", {33}},      {"nop mca sho", {5, 6, 21}},
        // NOROW and NOCOLUMN with a value
        {"NOROW=DATA", {17, 24}},   {"NOROW=DAT", {17, 24}},  {"NOROW=PRINT", {17, 25}},
        {"NOR=PRI", {17, 25}},      {"NOROW=BOTH", {17, 24, 25}}, {"NOROW=BOT", {17, 24, 25}},
        {"NOCOLUMN=DATA", {18, 26}}, {"NOC=PRINT", {18, 27}}, {"NOCOLUMN=BOTH", {18, 26, 27}},
        // PLOTS forms
        {"PLOTS(FLIP)", {32, 33}},  {"PLOTS(FLI)", {32, 33}}, {"PLOTS(FLIP FLIP)", {32, 33}},
        {"PLOTS=ALL", {33, 34}},    {"PLOTS=NONE", {33, 35}}, {"PLOTS=NON", {33, 35}},
        {"PLOTS(FLIP)=NONE", {32, 33, 35}}, {"PLOTS(FLIP)=ALL", {32, 33, 34}},
        {"PLOTS=(ALL NONE)", {33, 34, 35}}, {"PLOTS(FLIP)=(NONE)", {32, 33, 35}},
    };
    for (const Case &c : cases) {
        Outcome o = ok(c.text);
        EXPECT_EQ(o.flag_list(), c.flags) << c.text;
    }
}

TEST_F(Options, ValueOptionsAndAliases)
{
    struct Case {
        const char *text;
        int slot;
        double number;        // number slots
        const char *keyword;  // keyword slots (8 characters)
        std::vector<int> flags;
    };
    // N= fills slot 12, the same slot as DIMENS=, and also sets flag 22. Keyword slots hold 8
    // characters padded with blanks. An alias is stored as its keyword, so PERCENTS becomes
    // "PERCENT " and COL becomes "COLUMN  ", but PRINT=FRE is kept as "FRE     ". Date, time and
    // datetime literals count as numbers: '02jan1960'd and '00:00:01't both read as 1.
    const Case cases[] = {
        {"DIMENS=3", 12, 3, nullptr, {}},
        {"DIM=32767", 12, 32767, nullptr, {}},
        {"N=3", 12, 3, nullptr, {22}},
        {"NVARS=1", 18, 1, nullptr, {}},
        {"NVAR=4", 18, 4, nullptr, {}},
        {"NVA=5", 18, 5, nullptr, {}},
        {"SINGULAR=1e-6", 8, 1e-6, nullptr, {}},
        {"SIN=0", 8, 0, nullptr, {}},
        {"SINGULAR=1", 8, 1, nullptr, {}},
        {"MININERTIA=0.5", 17, 0.5, nullptr, {}},
        {"MIN=.25", 17, 0.25, nullptr, {}},
        {"MININERTIA='01jan1960'd", 17, 0, nullptr, {}},
        {"MININERTIA='02jan1960'd", 17, 1, nullptr, {}},
        {"SINGULAR='00:00:01't", 8, 1, nullptr, {}},
        {"SINGULAR='01jan1960:00:00:00'dt", 8, 0, nullptr, {}},
        {"PRINT=PERCENT", 11, 0, "PERCENT ", {}},
        {"PRI=PERCENTS", 11, 0, "PERCENT ", {}},
        {"PRINT=PER", 11, 0, "PERCENT ", {}},
        {"PRINT=FREQ", 11, 0, "FREQ    ", {}},
        {"PRINT=FREQS", 11, 0, "FREQ    ", {}},
        {"PRINT=FRE", 11, 0, "FRE     ", {}},
        {"PRINT=BOTH", 11, 0, "BOTH    ", {}},
        {"ROW=DAD", 13, 0, "DAD     ", {}},
        {"ROWS=DA", 13, 0, "DA      ", {}},
        {"ROW=AD", 13, 0, "AD      ", {}},
        {"ROW=A", 13, 0, "A       ", {}},
        {"ROW=DAD1/2", 13, 0, "DAD1    ", {}},
        {"ROW=DAID1 / 2", 13, 0, "DAID1   ", {}},
        {"COLUMN=DBD", 14, 0, "DBD     ", {}},
        {"COLUMNS=DB", 14, 0, "DB      ", {}},
        {"COL=BD", 14, 0, "BD      ", {}},
        {"COLS=B", 14, 0, "B       ", {}},
        {"COLUMN=DBD1/2", 14, 0, "DBD1    ", {}},
        {"COLUMN=DBID1/2", 14, 0, "DBID1   ", {}},
        {"PROFILE=ROW", 15, 0, "ROW     ", {}},
        {"PRO=ROWS", 15, 0, "ROW     ", {}},
        {"PROFILE=COL", 15, 0, "COLUMN  ", {}},
        {"PROFILE=BOTH", 15, 0, "BOTH    ", {}},
        {"PROFILE=NONE", 15, 0, "NONE    ", {}},
        {"CROSS=COLUMNS", 16, 0, "COLUMN  ", {}},
        {"CRO=BOT", 16, 0, "BOTH    ", {}},
        {"cross=none", 16, 0, "NONE    ", {}},
    };
    for (const Case &c : cases) {
        Outcome o = ok(c.text);
        // slots is indexed by slot number, and each case names the one slot its option must fill.
        const ptest::Slot &s = o.slots[static_cast<size_t>(c.slot)];
        EXPECT_TRUE(s.given) << c.text;
        if (c.keyword) {
            EXPECT_EQ(s.keyword, c.keyword) << c.text;
        } else {
            // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so 1e-6 need
            // not match to the last bit.
            EXPECT_DOUBLE_EQ(s.number, c.number) << c.text;
        }
        EXPECT_EQ(o.flag_list(), c.flags) << c.text;
        // No other value slot is given.
        for (int k = 8; k < 19; ++k) {
            // Slots 8 to 18 are the value slots, and every one of them other than the case's own
            // must be left not given.
            if (k != c.slot) {
                EXPECT_FALSE(o.slots[static_cast<size_t>(k)].given) << c.text << " slot " << k;
            }
        }
    }
}

TEST_F(Options, NothingGivenLeavesFlagsAndValueSlotsEmpty)
{
    Outcome o = ok("");
    EXPECT_TRUE(o.flag_list().empty());
    // Slot 7 holds DATA=, which ok always supplies as DATA=t.
    EXPECT_TRUE(o.slots[7].given);  // DATA=
    for (int k = 8; k < 19; ++k)
        EXPECT_FALSE(o.slots[static_cast<size_t>(k)].given) << k;
}

TEST_F(Options, DataSets)
{
    // The CSV is written into the work directory so that work.u can be read from there.
    f_.write_work_file("u.csv", "p,q\n1,2\n");
    // The statement is in lower case and uses the aliases DAT= and OUT=. OUTF= takes a quoted file
    // path instead of a name, followed by data set options in parentheses.
    Outcome o = ptest::parse(f_, "dualmap dat=work.u outc=oc out=oc2 outf='"+ f_.work_dir() +
                                     "/of.csv'(label='My table' keep=p q); var p q;");
    ASSERT_EQ(o.parse_error, 0) << o.log;
    EXPECT_EQ(o.slots[7].dataset, "work.u");
    // A two-level name work.u resolves to u.csv in the work directory.
    EXPECT_EQ(o.slots[7].path, f_.work_dir() + "/u.csv");
    EXPECT_FALSE(o.slots[7].output);
    // The later of OUTC= and its alias OUT= wins.
    EXPECT_EQ(o.slots[9].dataset, "oc2");
    EXPECT_TRUE(o.slots[9].output);
    EXPECT_EQ(o.slots[10].path, f_.work_dir() + "/of.csv");
    std::map<std::string, std::string> want = {{"LABEL", "My table"}, {"KEEP", "p q"}};
    EXPECT_EQ(o.slots[10].options, want);
    // VAR p q fills slot 1 with the numbers 1 and 2 for the two variables of u.csv.
    EXPECT_EQ(o.slots[1].list, (std::vector<int>{1, 2}));
}

TEST_F(Options, DataSetOptionsKeepTheirText)
{
    // The WHERE= value holds parentheses, a comparison and a quoted string. It must be kept
    // verbatim, parentheses included, while the option names come back in upper case.
    Outcome o = ptest::parse(f_, "DUALMAP DATA=t(where=(x1 > 0 and city ne 'Rome') firstobs=2); TABLES a;");
    ASSERT_EQ(o.parse_error, 0) << o.log;
    std::map<std::string, std::string> want = {{"WHERE", "(x1 > 0 and city ne 'Rome')"},
                                               {"FIRSTOBS", "2"}};
    EXPECT_EQ(o.slots[7].options, want);
}

TEST_F(Options, DataSetOptionsMustBeKeyValuePairs)
{
    struct Case {
        const char *statements;
        const char *log;
    };
    // Column 16 is the option's first character, just after '('. A bare option and one with an
    // empty value each get their own message.
    const Case cases[] = {
        {"DUALMAP DATA=t(keep); TABLES a;",
         "ERROR: line 1, column 16: expected a data set option written KEY=VALUE, found 'keep'.\n"},
        {"DUALMAP DATA=t(keep=); TABLES a;",
         "ERROR: line 1, column 16: the data set option KEEP= has no value.\n"},
    };
    for (const Case &c : cases) {
        Outcome o = ptest::parse(f_, c.statements);
        EXPECT_NE(o.parse_error, 0) << c.statements;
        EXPECT_EQ(o.log, c.log) << c.statements;
    }
}

TEST_F(Options, DataComesFromTheLastWrittenDataSetWhenNotGiven)
{
    // With no DATA= option, the parse takes the data set most recently recorded as written, here
    // t.
    f_.session().data().set_last_written("t");
    Outcome o = ptest::parse(f_, "DUALMAP; TABLES a b;");
    ASSERT_EQ(o.parse_error, 0) << o.log;
    EXPECT_EQ(o.slots[7].dataset, "t");
    // TABLES a b fills slot 4 with the variable numbers 6 and 7.
    EXPECT_EQ(o.slots[4].list, (std::vector<int>{6, 7}));
}

TEST_F(Options, DataIsNeededWhenNothingWasWritten)
{
    Outcome o = ptest::parse(f_, "DUALMAP NOPRINT; TABLES a;");
    EXPECT_NE(o.parse_error, 0);
    // The error points at column 1, the DUALMAP keyword, because there is no DATA= token it could
    // point at.
    EXPECT_EQ(o.log, "ERROR: line 1, column 1: DUALMAP has no DATA= option and no data set was "
                     "written before it in this program; DATA= is needed.\n");
}

TEST_F(Options, MissingInputNamesTheFileTried)
{
    Outcome o = ptest::parse(f_, "DUALMAP DATA=nosuch; TABLES a;");
    EXPECT_NE(o.parse_error, 0);
    EXPECT_EQ(o.errors, 1) << o.log;
    // Only the start of the message, up to the file path, is compared, with find; any text after
    // the path is not checked. The error count must still be exactly one.
    EXPECT_NE(o.log.find("ERROR: line 1, column 14: data set nosuch cannot be read: cannot open file " +
                         f_.work_dir() + "/nosuch.csv"),
              std::string::npos)
        << o.log;
}

}  // namespace
