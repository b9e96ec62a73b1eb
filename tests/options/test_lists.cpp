// dmapp3: variable lists and CROSS= into the state record.
#include <gtest/gtest.h>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

using Ids = std::vector<std::string>;

TEST(Dmapp3, CrossValues)
{
    // A null cross means the run has no CROSS= at all.
    struct Case { const char *cross; int rowcross, colcross; };
    const Case cases[] = {
        {nullptr, 0, 0}, {"NONE", 0, 0}, {"ROW", 1, 0}, {"ROWS", 1, 0},
        {"COLUMN", 0, 1}, {"COL", 0, 1}, {"BOTH", 1, 1},
    };
    // One host serves every case. Each case gets a fresh parse result.
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        // A VAR list gives the run a valid mode, so CROSS= is the only thing that varies.
        pr.list(S_VAR, {1, 2});
        if (c.cross)
            pr.keyword(S_CROSS, c.cross);
        StepRun r = run_substep(host, pr, &dmapp3);
        // "-" names the case with no CROSS= in the failure output.
        EXPECT_EQ(r.com.rowcross, c.rowcross) << (c.cross ? c.cross : "-");
        EXPECT_EQ(r.com.colcross, c.colcross) << (c.cross ? c.cross : "-");
    }
}

// The lists are compared by address, so the record must point into the parse result's own storage
// rather than hold copies.
TEST(Dmapp3, ListsAreSharedWithTheParseResult)
{
    OptionsHost host;
    FakeParse pr;
    pr.list(S_BY, {7, 8}).list(S_SUPP, {3}).list(S_WEIGHT, {9}).list(S_ID, {10})
        .list(S_TABLES1, {1, 2}).list(S_TABLES2, {3, 4, 5});
    StepRun r = run_substep(host, pr, &dmapp3);
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.rec.messages.empty());
    EXPECT_EQ(r.com.nby, 2);
    // bylist is compared as an untyped pointer.
    EXPECT_EQ(r.com.bylist, static_cast<const void *>(pr.list_data(S_BY)));
    EXPECT_EQ(r.com.nsupvars, 1);
    EXPECT_EQ(r.com.svarptr, pr.list_data(S_SUPP));
    // A single-variable WEIGHT or ID is stored as the variable number itself: 9 and 10 here.
    EXPECT_EQ(r.com.weight, 9);
    EXPECT_EQ(r.com.idvar, 10);
    EXPECT_EQ(r.com.nexpr1, 2);
    EXPECT_EQ(r.com.expr1ptr, pr.list_data(S_TABLES1));
    EXPECT_EQ(r.com.nexpr2, 3);
    EXPECT_EQ(r.com.expr2ptr, pr.list_data(S_TABLES2));
    // With no VAR list the count is 0 and the pointer is null.
    EXPECT_EQ(r.com.nvars, 0);
    EXPECT_EQ(r.com.vnumptr, nullptr);
}

TEST(Dmapp3, NoWeightOrIdIsZero)
{
    OptionsHost host;
    FakeParse pr;
    pr.list(S_VAR, {1, 2, 3});
    StepRun r = run_substep(host, pr, &dmapp3);
    // An absent WEIGHT or ID is stored as 0.
    EXPECT_EQ(r.com.weight, 0);
    EXPECT_EQ(r.com.idvar, 0);
    EXPECT_EQ(r.com.nvars, 3);
    EXPECT_EQ(r.com.vnumptr, pr.list_data(S_VAR));
    EXPECT_EQ(r.com.nexpr1 + r.com.nexpr2, 0);
}

// A TABLES column list on its own moves to the row side, and the column side is left empty.
TEST(Dmapp3, LoneColumnListBecomesTheRowList)
{
    OptionsHost host;
    FakeParse pr;
    pr.list(S_TABLES2, {4, 5});
    StepRun r = run_substep(host, pr, &dmapp3);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.com.nexpr1, 2);
    EXPECT_EQ(r.com.expr1ptr, pr.list_data(S_TABLES2));
    EXPECT_EQ(r.com.nexpr2, 0);
    EXPECT_EQ(r.com.expr2ptr, nullptr);
}

// Having neither VAR nor TABLES, or both, gives 344-18 with rc 3000.
TEST(Dmapp3, ExactlyOneOfVarAndTables)
{
    OptionsHost host;
    FakeParse neither;
    StepRun n = run_substep(host, neither, &dmapp3);
    EXPECT_EQ(n.rec.message_ids(), Ids{"344-18"});
    EXPECT_EQ(n.rc, 3000);

    FakeParse both;
    both.list(S_VAR, {1, 2}).list(S_TABLES1, {3});
    StepRun b = run_substep(host, both, &dmapp3);
    EXPECT_EQ(b.rec.message_ids(), Ids{"344-18"});
    EXPECT_EQ(b.rc, 3000);
}

TEST(Dmapp3, RepeatedVariables)
{
    struct Case { const char *what; int slot; std::vector<int32_t> vars; Ids messages; };
    const Case cases[] = {
        {"SUPPLEMENTARY", S_SUPP, {1, 1}, {"344-66"}},
        {"VAR", S_VAR, {1, 2, 1}, {"344-67"}},
        {"VAR three times: the message once", S_VAR, {2, 2, 2}, {"344-67"}},
        {"TABLES rows", S_TABLES1, {3, 4, 3}, {"344-68"}},
        {"TABLES columns", S_TABLES2, {4, 5, 5}, {"344-69"}},
    };
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        // The list that holds the repeat.
        pr.list(c.slot, c.vars);
        // Give the run the statements it needs so that only the repeat is wrong.
        if (c.slot == S_SUPP)
            pr.list(S_VAR, {1, 2});
        // A row list is added so that the lone column list is not moved to the row side. Without
        // it the repeat would be reported as 344-68 (see the last test).
        if (c.slot == S_TABLES2)
            pr.list(S_TABLES1, {6});
        StepRun r = run_substep(host, pr, &dmapp3);
        EXPECT_EQ(r.rec.message_ids(), c.messages) << c.what;
        // Each repeat gives rc 2000, and a variable given three times still yields only one
        // message.
        EXPECT_EQ(r.rc, 2000) << c.what;
    }
}

// {4, 4} is moved to the row side first, so the repeat is reported with the row message 344-68,
// not the column one.
TEST(Dmapp3, RepeatsOfAMovedColumnListCountAsRowSide)
{
    OptionsHost host;
    FakeParse pr;
    pr.list(S_TABLES2, {4, 4});
    StepRun r = run_substep(host, pr, &dmapp3);
    EXPECT_EQ(r.rec.message_ids(), Ids{"344-68"});
    EXPECT_EQ(r.rc, 2000);
}

}  // namespace
