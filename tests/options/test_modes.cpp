// dmapp5 and dmapp6: the checks that depend on the kind of input, and the
// final arrangement of the TABLES lists.
#include <gtest/gtest.h>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

using Ids = std::vector<std::string>;

// One table-driven case: a label, a writer that fills the parse result, the message ids expected
// in order, and the expected rc.
struct Case {
    const char *what;
    std::function<void(FakeParse &)> write;
    Ids messages;
    int rc;
};

// Runs every case in one shared host, each on a fresh parse result. The label is streamed on
// failure to name the case.
void run_cases(int (*step)(void), const std::vector<Case> &cases)
{
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        c.write(pr);
        StepRun r = run_substep(host, pr, step);
        EXPECT_EQ(r.rec.message_ids(), c.messages) << c.what;
        EXPECT_EQ(r.rc, c.rc) << c.what;
    }
}

TEST(Dmapp5, VarModeChecks)
{
    // One active variable gives 344-2 with rc 1008, whether it comes from a single VAR or from VAR
    // a b with b supplementary. When it is combined with MISSING, both messages appear and the rc
    // is 2000, not 1008.
    run_cases(&dmapp5, {
        {"VAR a b c", [](FakeParse &p) { p.list(S_VAR, {1, 2, 3}); }, {}, 0},
        {"VAR a", [](FakeParse &p) { p.list(S_VAR, {1}); }, {"344-2"}, 1008},
        {"VAR a b, b supplementary",
         [](FakeParse &p) { p.list(S_VAR, {1, 2}).list(S_SUPP, {2}); }, {"344-2"}, 1008},
        {"VAR a MISSING: the worse code wins",
         [](FakeParse &p) { p.list(S_VAR, {1}).flag(MISSING); }, {"344-2", "344-22"}, 2000},
        {"MISSING", [](FakeParse &p) { p.list(S_VAR, {1, 2}).flag(MISSING); }, {"344-22"}, 2000},
        {"FREQOUT", [](FakeParse &p) { p.list(S_VAR, {1, 2}).flag(FREQOUT); }, {"344-23"}, 2000},
        {"CROSS=ROW", [](FakeParse &p) { p.list(S_VAR, {1, 2}).keyword(S_CROSS, "ROW"); },
         {"344-24"}, 2000},
        {"CROSS=COLUMN", [](FakeParse &p) { p.list(S_VAR, {1, 2}).keyword(S_CROSS, "COLUMN"); },
         {"344-24"}, 2000},
        {"MCA without NVARS=", [](FakeParse &p) { p.list(S_VAR, {1, 2}).flag(MCA); },
         {"344-37"}, 2000},
        {"MCA NVARS=2", [](FakeParse &p) { p.list(S_VAR, {1, 2, 3}).flag(MCA).number(S_NVARS, 2); },
         {}, 0},
        {"NVARS= above the variables",
         [](FakeParse &p) { p.list(S_VAR, {1, 2, 3}).flag(MCA).number(S_NVARS, 5); },
         {"344-43"}, 2000},
        {"MCA WEIGHT",
         [](FakeParse &p) {
             // MCA with NVARS= set is otherwise valid, so 344-41 comes from WEIGHT alone. The next
             // case does the same for ID and 344-46.
             p.list(S_VAR, {1, 2, 3}).flag(MCA).number(S_NVARS, 2).list(S_WEIGHT, {9});
         },
         {"344-41"}, 2000},
        {"MCA ID",
         [](FakeParse &p) {
             // WEIGHT on its own is accepted without MCA. Supplementary 8 and 9 both lie outside
             // VAR, yet 344-39 is reported once. TABLES input passes dmapp5 unchecked.
             p.list(S_VAR, {1, 2, 3}).flag(MCA).number(S_NVARS, 2).list(S_ID, {9});
         },
         {"344-46"}, 2000},
        {"WEIGHT without MCA", [](FakeParse &p) { p.list(S_VAR, {1, 2}).list(S_WEIGHT, {9}); },
         {}, 0},
        {"supplementary outside VAR, reported once",
         [](FakeParse &p) { p.list(S_VAR, {1, 2, 3, 4, 5}).list(S_SUPP, {2, 8, 9}); },
         {"344-39"}, 2000},
        {"TABLES mode is not checked here",
         [](FakeParse &p) { p.list(S_TABLES1, {1}).flag(MISSING).flag(FREQOUT); }, {}, 0},
    });
}

// 344-43 carries two integers: the NVARS= value and then the number of VAR variables, here 5 and
// 3.
TEST(Dmapp5, NvarsAboveVariablesNamesBoth)
{
    OptionsHost host;
    FakeParse pr;
    pr.list(S_VAR, {1, 2, 3}).flag(MCA).number(S_NVARS, 5);
    StepRun r = run_substep(host, pr, &dmapp5);
    ASSERT_EQ(r.rec.message_ids(), Ids{"344-43"});
    EXPECT_EQ(r.rec.messages[0].ints, (std::vector<int>{5, 3}));
}

TEST(Dmapp6, TablesModeChecks)
{
    // Warnings such as 344-72, 344-58 and 344-73 give rc 4, and the other checks give 2000.
    // NOPRINT is added in several cases so that the note 344-59 on unprinted tables, tested at the
    // end of this file, stays out of the expected messages.
    run_cases(&dmapp6, {
        {"TABLES a, b", [](FakeParse &p) { p.list(S_TABLES1, {1}).list(S_TABLES2, {2}); }, {}, 0},
        {"TABLES a;", [](FakeParse &p) { p.list(S_TABLES1, {1}); }, {"344-72"}, 4},
        {"TABLES a b;", [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).flag(SHORT).flag(NOPRINT); },
         {"344-58"}, 4},
        {"TABLES a b, c MCA",
         [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3}).flag(MCA).flag(NOPRINT); },
         {"344-31"}, 2000},
        {"TABLES a b, a b MCA: same lists",
         [](FakeParse &p) {
             // Identical row and column lists are allowed with MCA, so 344-31 applies only when
             // the lists differ.
             p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {1, 2}).flag(MCA).flag(NOPRINT);
         },
         {}, 0},
        {"MCA BINARY", [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).flag(MCA).flag(BINARY).flag(NOPRINT); },
         {"344-73"}, 4},
        {"BINARY with two lists",
         [](FakeParse &p) { p.list(S_TABLES1, {1}).list(S_TABLES2, {2}).flag(BINARY); },
         {"344-73"}, 4},
        {"BINARY", [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).flag(BINARY).flag(NOPRINT); }, {}, 0},
        {"MCA FREQOUT",
         [](FakeParse &p) {
             // MCA with FREQOUT reports 344-49 before 344-25.
             p.list(S_TABLES1, {1, 2}).flag(MCA).flag(FREQOUT).list(S_WEIGHT, {9}).flag(NOPRINT);
         },
         {"344-49", "344-25"}, 2000},
        {"MCA CROSS=BOTH",
         [](FakeParse &p) {
             p.list(S_TABLES1, {1, 2}).flag(MCA).keyword(S_CROSS, "BOTH").flag(NOPRINT);
         },
         {"344-60"}, 2000},
        {"MCA with one variable",
         [](FakeParse &p) { p.list(S_TABLES1, {1}).flag(MCA).flag(NOPRINT); }, {"344-61"}, 2000},
        {"ID", [](FakeParse &p) { p.list(S_TABLES1, {1}).list(S_TABLES2, {2}).list(S_ID, {9}); },
         {"344-20"}, 2000},
        {"FREQOUT a, b WEIGHT w",
         [](FakeParse &p) {
             // FREQOUT with one variable per side and a WEIGHT passes. Two row variables give
             // 344-25, and a missing WEIGHT gives 344-26.
             p.list(S_TABLES1, {1}).list(S_TABLES2, {2}).flag(FREQOUT).list(S_WEIGHT, {9});
         },
         {}, 0},
        {"FREQOUT a b, c WEIGHT w",
         [](FakeParse &p) {
             p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3}).flag(FREQOUT).list(S_WEIGHT, {9})
                 .flag(NOPRINT);
         },
         {"344-25"}, 2000},
        {"FREQOUT a, b without WEIGHT",
         [](FakeParse &p) { p.list(S_TABLES1, {1}).list(S_TABLES2, {2}).flag(FREQOUT); },
         {"344-26"}, 2000},
        {"supplementary outside the lists",
         [](FakeParse &p) {
             // Variable 9 is in neither TABLES list, so 344-40 is reported even though 1 is valid.
             p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3}).list(S_SUPP, {9, 1}).flag(NOPRINT);
         },
         {"344-40"}, 2000},
        {"supplementary row with CROSS=ROW",
         [](FakeParse &p) {
             // Supplementary row variable 1 cannot be combined with CROSS=ROW (344-29). Column
             // variable 4 with CROSS=COLUMN gives 344-30 in the next case.
             p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3, 4}).list(S_SUPP, {1})
                 .keyword(S_CROSS, "ROW").flag(NOPRINT);
         },
         {"344-29"}, 2000},
        {"supplementary column with CROSS=COLUMN",
         [](FakeParse &p) {
             p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3, 4}).list(S_SUPP, {4})
                 .keyword(S_CROSS, "COLUMN").flag(NOPRINT);
         },
         {"344-30"}, 2000},
        {"all rows supplementary",
         [](FakeParse &p) {
             // Every row variable supplementary gives 344-1. Every column variable supplementary
             // gives 344-2.
             p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3}).list(S_SUPP, {2, 1}).flag(NOPRINT);
         },
         {"344-1"}, 2000},
        {"all columns supplementary",
         [](FakeParse &p) { p.list(S_TABLES1, {1}).list(S_TABLES2, {3}).list(S_SUPP, {3}); },
         {"344-2"}, 2000},
    });
}

// Checks where dmapp6 leaves the two TABLES lists for each combination of MCA, BINARY and FREQOUT.
TEST(Dmapp6, ListArrangement)
{
    OptionsHost host;
    {
        // One list without MCA or BINARY: the list crossed with itself.
        FakeParse pr;
        // A single list is crossed with itself: both sides share one pointer and count. xexitrc is
        // 4 from the 344-72 warning.
        pr.list(S_TABLES1, {5});
        StepRun r = run_substep(host, pr, &dmapp6);
        EXPECT_EQ(r.com.nexpr1, 1);
        EXPECT_EQ(r.com.nexpr2, 1);
        EXPECT_EQ(r.com.expr2ptr, r.com.expr1ptr);
        EXPECT_EQ(r.com.expr1ptr, pr.list_data(S_TABLES1));
        EXPECT_EQ(r.com.xexitrc, 4);
    }
    {
        // Equal lists without FREQOUT: the column list is dropped, then
        // the row list crossed with itself.
        FakeParse pr;
        // Without NOPRINT the equal lists bring both 344-58 and the note 344-59. The column side
        // then points at the row list's data.
        pr.list(S_TABLES1, {1, 2}).list(S_TABLES2, {1, 2});
        StepRun r = run_substep(host, pr, &dmapp6);
        EXPECT_EQ(r.rec.message_ids(), (Ids{"344-58", "344-59"}));
        EXPECT_EQ(r.com.expr2ptr, pr.list_data(S_TABLES1));
        EXPECT_EQ(r.com.nexpr2, 2);
    }
    {
        // Equal lists with MCA: one list remains, on the row side.
        FakeParse pr;
        // Under MCA only the row list remains, with a null column pointer.
        pr.list(S_TABLES1, {1, 2}).list(S_TABLES2, {1, 2}).flag(MCA);
        StepRun r = run_substep(host, pr, &dmapp6);
        EXPECT_EQ(r.com.nexpr1, 2);
        EXPECT_EQ(r.com.nexpr2, 0);
        EXPECT_EQ(r.com.expr2ptr, nullptr);
    }
    {
        // BINARY: the indicator table has the list on the column side.
        FakeParse pr;
        // BINARY leaves the row side empty and moves the TABLES list to the column side.
        pr.list(S_TABLES1, {1, 2}).flag(BINARY);
        StepRun r = run_substep(host, pr, &dmapp6);
        EXPECT_EQ(r.com.binary, 1);
        EXPECT_EQ(r.com.nexpr1, 0);
        EXPECT_EQ(r.com.expr1ptr, nullptr);
        EXPECT_EQ(r.com.nexpr2, 2);
        EXPECT_EQ(r.com.expr2ptr, pr.list_data(S_TABLES1));
    }
    {
        // BINARY with MCA is cancelled and the list stays where it was.
        FakeParse pr;
        // With MCA, binary is reset to 0 and the list stays on the row side.
        pr.list(S_TABLES1, {1, 2}).flag(BINARY).flag(MCA);
        StepRun r = run_substep(host, pr, &dmapp6);
        EXPECT_EQ(r.com.binary, 0);
        EXPECT_EQ(r.com.nexpr1, 2);
        EXPECT_EQ(r.com.nexpr2, 0);
    }
    {
        // Equal lists kept under FREQOUT (the input holds both sides).
        FakeParse pr;
        // FREQOUT keeps both equal lists, each with its one variable.
        pr.list(S_TABLES1, {1}).list(S_TABLES2, {1}).flag(FREQOUT).list(S_WEIGHT, {9});
        StepRun r = run_substep(host, pr, &dmapp6);
        EXPECT_EQ(r.com.nexpr2, 1);
        EXPECT_EQ(r.com.nexpr1, 1);
    }
}

TEST(Dmapp6, NoteOnTablesThatAreNotPrinted)
{
    // Static, so the handle given to OUTF= stays a valid non-null address after the lambda.
    static int outf;
    // The note 344-59 never changes rc, which is 0 in every case.
    run_cases(&dmapp6, {
        {"two row variables, inertias printed",
         [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3}); }, {"344-59"}, 0},
        {"one by one", [](FakeParse &p) { p.list(S_TABLES1, {1}).list(S_TABLES2, {3}); }, {}, 0},
        {"second row variable supplementary",
         [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).list(S_TABLES2, {3}).list(S_SUPP, {2}); },
         {}, 0},
        {"two columns, NOPRINT", [](FakeParse &p) {
             // With NOPRINT and two columns there is no note, but adding OUTF= or CELLCHI2 brings
             // it back.
             p.list(S_TABLES1, {1}).list(S_TABLES2, {3, 4}).flag(NOPRINT);
         }, {}, 0},
        {"two columns, NOPRINT, OUTF=", [](FakeParse &p) {
             p.list(S_TABLES1, {1}).list(S_TABLES2, {3, 4}).flag(NOPRINT).handle(S_OUTF, &outf);
         }, {"344-59"}, 0},
        {"two columns, NOPRINT CELLCHI2", [](FakeParse &p) {
             p.list(S_TABLES1, {1}).list(S_TABLES2, {3, 4}).flag(NOPRINT).flag(CELLCHI2);
         }, {"344-59"}, 0},
        {"VAR mode", [](FakeParse &p) { p.list(S_VAR, {1, 2, 3}).flag(CELLCHI2); }, {}, 0},
        {"VAR mode MCA",
         [](FakeParse &p) { p.list(S_VAR, {1, 2, 3}).flag(MCA).number(S_NVARS, 2); },
         {"344-59"}, 0},
        {"VAR mode MCA GREENACRE: no unadjusted inertias",
         [](FakeParse &p) {
             // In VAR mode the note appears with MCA, but GREENACRE suppresses it.
             p.list(S_VAR, {1, 2, 3}).flag(MCA).number(S_NVARS, 2).flag(GREENACRE);
         },
         {}, 0},
    });
}

}  // namespace
