// Option processing from written statements: the module's grammar, the
// host parser and the host's output manager, end to end through dmappar.
#include <gtest/gtest.h>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

using Ids = std::vector<std::string>;

// Collects what one statement run leaves behind: the rc, a copy of the state record, the messages,
// the log and copies of both TABLES lists.
struct Outcome {
    int rc = -1;
    // The pointers inside this copy may refer to step-owned data, so after the run they are only
    // compared, never read through.
    COM com{};
    std::vector<Message> messages;
    std::string log;
    // The variable lists, read while the step (which owns them) still runs.
    std::vector<int32_t> expr1, expr2;
    // Message ids in the order they were reported, for comparing whole sequences.
    Ids ids() const
    {
        Ids out;
        for (const Message &m : messages)
            out.push_back(m.id());
        return out;
    }
};

// Writes a small CSV whose columns id, x1, x2, x3, city, a and b are variables 1 to 7, then runs
// dmappar inside a host step on the given statements.
Outcome run_statements(const std::string &statements)
{
    OptionsHost host;
    host.fixture().write_work_file("t.csv",
                                   "id,x1,x2,x3,city,a,b\n"
                                   "1,1,2,3,Paris,4,5\n"
                                   "2,2,3,4,Rome,5,6\n");
    Outcome o;
    host.fixture().run_step(
        [&] {
            o.rc = dmappar();
            o.com = *dmap_com();
            // Each list is copied only when its pointer is set, taking the count of elements
            // stored beside it.
            if (o.com.expr1ptr)
                o.expr1.assign(o.com.expr1ptr, o.com.expr1ptr + o.com.nexpr1);
            if (o.com.expr2ptr)
                o.expr2.assign(o.com.expr2ptr, o.com.expr2ptr + o.com.nexpr2);
        },
        statements);
    // Read after the step ends, so they include everything reported during the run.
    o.messages = record().messages;
    o.log = host.fixture().log();
    return o;
}

// With no options the record holds 2 dimensions, fuzz 1e-8 and the coordinate fields "DAD" and
// "DBD", blank-padded to 8.
TEST(Statements, Defaults)
{
    Outcome o = run_statements("DUALMAP DATA=t; VAR x1 x2 x3;");
    EXPECT_EQ(o.rc, 0) << o.log;
    EXPECT_TRUE(o.messages.empty()) << o.log;
    EXPECT_NE(o.com.datafile, nullptr);
    EXPECT_NE(o.com.outmgr, nullptr);
    EXPECT_EQ(o.com.nvars, 3);
    EXPECT_EQ(o.com.ndimens, 2);
    EXPECT_EQ(o.com.fuzz, 1e-8);
    EXPECT_EQ(field8(o.com.rowcoor), "DAD     ");
    EXPECT_EQ(field8(o.com.colcoor), "DBD     ");
}

TEST(Statements, EdgeCases)
{
    // The rc is checked against both the return value and xexitrc. The coordinates are compared as
    // 8-character, blank-padded fields.
    struct Case {
        const char *statements;
        Ids messages;
        int rc;
        const char *rowcoor, *colcoor;
    };
    // ROW=A warns 344-51 unless SHORT is given. PROFILE=ROW drops the D from the column field and
    // PROFILE=COL from the row field. SINGULAR=0 is an error (2000), while a small SINGULAR= only
    // warns (4).
    const Case cases[] = {
        {"DUALMAP DATA=t ROW=A SHORT; VAR x1 x2;", {}, 0, " A      ", "DBD     "},
        {"DUALMAP DATA=t ROW=A; VAR x1 x2;", {"344-51"}, 4, " A      ", "DBD     "},
        {"DUALMAP DATA=t ROW=DAID1/2 COLUMN=DBID1/2 SHORT; VAR x1 x2;", {}, 0, "DAID1/2 ",
         "DBID1/2 "},
        {"DUALMAP DATA=t ROW=DAD1/2 COLUMN=DB SHORT; VAR x1 x2;", {"344-35"}, 4, "DAD1/2  ",
         "DB      "},
        {"DUALMAP DATA=t ROW=DAD COLUMN=DB SHORT; VAR x1 x2;", {}, 0, "DAD     ", "DB      "},
        {"DUALMAP DATA=t PROFILE=ROW SHORT; VAR x1 x2;", {}, 0, "DAD     ", "DB      "},
        {"DUALMAP DATA=t PROFILE=COL SHORT; VAR x1 x2;", {}, 0, "DA      ", "DBD     "},
        {"DUALMAP DATA=t PRO=NONE SHORT; VAR x1 x2;", {}, 0, " A      ", " B      "},
        {"DUALMAP DATA=t SINGULAR=0; VAR x1 x2;", {"344-54"}, 2000, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t SINGULAR=0.001; VAR x1 x2;", {"344-56"}, 4, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t N=3; VAR x1 x2;", {"344-50"}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t GREENACRE; VAR x1 x2;", {"344-74"}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t; VAR x1 x2; SUPPLEMENTARY x2;", {"344-2"}, 1008, "DAD     ",
         "DBD     "},
        {"DUALMAP DATA=t; TABLES a;", {"344-72"}, 4, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t MCA BINARY; TABLES a b;", {"344-73", "344-59"}, 4, "DAD     ",
         "DBD     "},
        // a crossed side is one variable: the note on stacked tables only where they stack
        {"DUALMAP DATA=t; TABLES city, a b;", {"344-59"}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t CROSS=COLUMN; TABLES city, a b;", {}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t CROSS=ROW; TABLES a b, city;", {}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t CROSS=BOTH; TABLES a b, city x1;", {}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t CROSS=ROW; TABLES city, a b;", {"344-59"}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t NOPRINT PLOTS; VAR x1 x2;", {"210-1102"}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t PLOTS(FLIP)=NONE; VAR x1 x2;", {"210-1100"}, 0, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t; VAR x1 x2; TABLES a;", {"344-18"}, 3000, "DAD     ", "DBD     "},
        {"DUALMAP DATA=t; VAR x1 x2 x1;", {"344-67"}, 2000, "DAD     ", "DBD     "},
    };
    for (const Case &c : cases) {
        Outcome o = run_statements(c.statements);
        EXPECT_EQ(o.ids(), c.messages) << c.statements << "\n" << o.log;
        EXPECT_EQ(o.rc, c.rc) << c.statements;
        // The exit code stored in the record must equal the returned one.
        EXPECT_EQ(o.com.xexitrc, c.rc) << c.statements;
        EXPECT_EQ(field8(o.com.rowcoor), c.rowcoor) << c.statements;
        EXPECT_EQ(field8(o.com.colcoor), c.colcoor) << c.statements;
    }
}

TEST(Statements, BinaryMovesTheListToTheColumnSide)
{
    Outcome o = run_statements("DUALMAP DATA=t BINARY; TABLES a b;");
    EXPECT_EQ(o.rc, 0) << o.log;
    EXPECT_EQ(o.com.binary, 1);
    EXPECT_EQ(o.com.nexpr1, 0);
    EXPECT_EQ(o.com.expr1ptr, nullptr);
    EXPECT_EQ(o.com.nexpr2, 2);
    // The list is copied during the step, so its variable numbers can be checked here.
    EXPECT_EQ(o.expr2, (std::vector<int32_t>{6, 7}));   // a and b are variables 6 and 7
}

TEST(Statements, NFormReportsTheDimensions)
{
    Outcome o = run_statements("DUALMAP DATA=t N=3; VAR x1 x2;");
    ASSERT_EQ(o.ids(), Ids{"344-50"});
    // 344-50 carries the integers 3 and 3, and ndimens takes the N= value.
    EXPECT_EQ(o.messages[0].ints, (std::vector<int>{3, 3}));
    EXPECT_EQ(o.com.ndimens, 3);
}

TEST(Statements, ParseErrorStopsOptionProcessing)
{
    // DIMENS=0 fails in the parser, so no option messages appear and the output manager stays
    // null.
    Outcome o = run_statements("DUALMAP DATA=t DIMENS=0; VAR x1 x2;");
    EXPECT_EQ(o.rc, 3000);
    EXPECT_TRUE(o.messages.empty());
    EXPECT_EQ(o.com.outmgr, nullptr);
}

}  // namespace
