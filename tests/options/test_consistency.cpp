// dmapp4: the options checked against each other.
#include <gtest/gtest.h>

#include <cmath>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

using Ids = std::vector<std::string>;

// A case: how to write the statements, what dmapp4 must say and return.
struct Case {
    // Label streamed after each failed expectation, so the failing row of the table can be told
    // apart from the others.
    const char *what;
    // Writes the case's statements into a fresh FakeParse; each setter returns the parse itself,
    // so a case can chain several options in one expression.
    std::function<void(FakeParse &)> write;
    // Message ids in the order dmapp4 issues them; an empty list means dmapp4 must issue nothing
    // at all.
    Ids messages;
    // Return code dmapp4 must give; these cases expect 0 with no message, 4 for warning-level
    // messages and 2000 as soon as any error-level message is among them.
    int rc;
};

// One host serves every case, but each case builds its own FakeParse because the result points
// into itself and cannot be copied. run_substep records only what dmapp4 sends, so messages from
// earlier cases, or from the dmapp2 and dmapp3 runs it does first, never enter the comparison.
void run_cases(const std::vector<Case> &cases)
{
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        c.write(pr);
        StepRun r = run_substep(host, pr, &dmapp4);
        EXPECT_EQ(r.rec.message_ids(), c.messages) << c.what;
        EXPECT_EQ(r.rc, c.rc) << c.what;
    }
}

TEST(Dmapp4, Conflicts)
{
    // Static, so the captureless lambdas below can take its address; only the address is handed
    // over, as the OUTC= handle.
    static int outc;
    run_cases({
        {"defaults", [](FakeParse &p) { p.list(S_VAR, {1, 2, 3}); }, {}, 0},
        {"NOPRINT alone", [](FakeParse &p) { p.list(S_VAR, {1, 2}).flag(NOPRINT); }, {}, 0},
        {"NOPRINT OBSERVED",
         [](FakeParse &p) { p.list(S_VAR, {1, 2}).flag(NOPRINT).flag(OBSERVED); },
         {"344-21"}, 2000},
        {"NOPRINT UNADJUSTED",
         [](FakeParse &p) { p.list(S_VAR, {1, 2}).flag(NOPRINT).flag(UNADJUSTED); },
         {"344-21"}, 2000},
        {"NVARS= without MCA",
         [](FakeParse &p) { p.list(S_VAR, {1, 2}).number(S_NVARS, 2); }, {"344-38"}, 2000},
        {"NVARS= with MCA and TABLES",
         [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).number(S_NVARS, 2).flag(MCA); },
         {"344-38"}, 2000},
        {"NVARS= with MCA on a VAR list",
         [](FakeParse &p) { p.list(S_VAR, {1, 2, 3}).number(S_NVARS, 2).flag(MCA); }, {}, 0},
        {"MCA SUPPLEMENTARY COLUMN=BD",
         [](FakeParse &p) {
             // Three messages from one case show that dmapp4 keeps checking after an error-level
             // message, and the code stays 2000 rather than the 4 of the last one.
             p.list(S_TABLES1, {1, 2, 3}).list(S_SUPP, {3}).flag(MCA).keyword(S_COLUMN, "BD");
         },
         {"344-13", "344-19", "344-52"}, 2000},
        {"MCA SUPPLEMENTARY COLUMN=DB (allowed class)",
         [](FakeParse &p) {
             // SHORT turns off the statistics tables, so 344-52 no longer appears, and the DB
             // class draws no 344-13 where BD did; 344-19 alone leaves code 4.
             p.list(S_TABLES1, {1, 2, 3}).list(S_SUPP, {3}).flag(MCA).flag(SHORT)
                 .keyword(S_COLUMN, "DB");
         },
         {"344-19"}, 4},
        {"MCA PROFILE=ROW",
         [](FakeParse &p) {
             // 344-19 comes with MCA in the cases that also have SHORT or SUPPLEMENTARY; here it
             // is SHORT, and PROFILE=ROW adds 344-53.
             p.list(S_TABLES1, {1, 2}).flag(MCA).flag(SHORT).keyword(S_PROFILE, "ROW");
         },
         {"344-19", "344-53"}, 4},
        {"MCA PROFILE=BOTH",
         [](FakeParse &p) {
             // With neither SHORT nor SUPPLEMENTARY, MCA draws no 344-19; PROFILE=BOTH gets the
             // same 344-53 as ROW.
             p.list(S_TABLES1, {1, 2}).flag(MCA).keyword(S_PROFILE, "BOTH");
         },
         {"344-53"}, 4},
        {"MCA ROW=DA",
         [](FakeParse &p) { p.list(S_TABLES1, {1, 2}).flag(MCA).keyword(S_ROW, "DA"); },
         {"344-71"}, 4},
        {"OUTC= with ROW=DA",
         [](FakeParse &p) {
             // SHORT is set so the statistics checks stay quiet; 344-51 comes from OUTC= together
             // with ROW=DA alone.
             p.list(S_VAR, {1, 2}).flag(SHORT).handle(S_OUTC, &outc).keyword(S_ROW, "DA");
         },
         {"344-51"}, 4},
        {"statistics printed with COLUMN=DB",
         [](FakeParse &p) { p.list(S_VAR, {1, 2}).keyword(S_COLUMN, "DB"); },
         {"344-52"}, 4},
        {"NOROW with ROW=DA and OUTC=",
         [](FakeParse &p) {
             // Bare NOROW turns off both printing and output of rows (see the dmapp2 NOROW cases),
             // and the ROW=DA conflict with OUTC= is no longer reported.
             p.list(S_VAR, {1, 2}).handle(S_OUTC, &outc).keyword(S_ROW, "DA").flag(NOROW);
         },
         {}, 0},
        {"NOROW=DATA with ROW=DA and OUTC=: rows still printed",
         [](FakeParse &p) {
             // NOROW=DATA keeps rows printed, so the same ROW=DA and OUTC= pair draws 344-51
             // again.
             p.list(S_VAR, {1, 2}).handle(S_OUTC, &outc).keyword(S_ROW, "DA").flag(NOROW)
                 .flag(NOROW_DATA);
         },
         {"344-51"}, 4},
        {"SHORT without OUTC=: no statistics, no check",
         [](FakeParse &p) { p.list(S_VAR, {1, 2}).flag(SHORT).keyword(S_ROW, "DA"); }, {}, 0},
    });
}

// Message texts carry the coordinate code with its trailing blanks removed but otherwise as
// stored.
TEST(Dmapp4, CodesInMessagesLoseTheirBlanks)
{
    OptionsHost host;
    FakeParse pr;
    // The same text "B" goes with each of the three messages, so each one takes the code from the
    // same field.
    pr.list(S_TABLES1, {1, 2}).list(S_SUPP, {2}).flag(MCA).keyword(S_COLUMN, "B");
    StepRun r = run_substep(host, pr, &dmapp4);
    ASSERT_EQ(r.rec.message_ids(), (Ids{"344-13", "344-19", "344-52"}));
    for (const Message &m : r.rec.messages)
        EXPECT_EQ(m.texts, std::vector<std::string>{"B"}) << m.id();

    FakeParse half;
    // DAID1 is stored as "DAID1/2 ", so the text below keeps the "/2" and loses only the padding.
    half.list(S_VAR, {1, 2}).keyword(S_ROW, "DAID1").keyword(S_COLUMN, "BD").flag(SHORT);
    StepRun h = run_substep(host, half, &dmapp4);
    ASSERT_EQ(h.rec.message_ids(), Ids{"344-35"});
    EXPECT_EQ(h.rec.messages[0].texts, (std::vector<std::string>{"DAID1/2", "BD"}));
}

TEST(Dmapp4, AllowedPairsOfCoordinateClasses)
{
    // Codes as written in the statements; row_text and col_text are the forms the message shows,
    // where the numbered forms have gained "/2".
    const char *rows[] = {"DAD", "AD", "DA", "A", "DAD1", "DAID1"};
    const char *cols[] = {"DBD", "BD", "DB", "B", "DBD1", "DBID1"};
    const char *row_text[] = {"DAD", "AD", "DA", "A", "DAD1/2", "DAID1/2"};
    const char *col_text[] = {"DBD", "BD", "DB", "B", "DBD1/2", "DBID1/2"};
    // allowed[row class][column class], classes 1..6 in the order above.
    const bool allowed[6][6] = {
        {1, 0, 1, 1, 0, 0},
        {0, 0, 1, 1, 0, 0},
        {1, 1, 0, 0, 0, 0},
        {1, 1, 0, 1, 0, 0},
        {0, 0, 0, 0, 1, 0},
        {0, 0, 0, 0, 0, 1},
    };
    // All 36 pairs are tried with SHORT set, so no statistics message mixes in and a refused pair
    // draws only 344-35. Example: rows[2] "DA" with cols[2] "DB" is allowed[2][2] == 0, so the
    // expected message carries {"DA", "DB"} and code 4.
    OptionsHost host;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            FakeParse pr;
            pr.list(S_VAR, {1, 2}).flag(SHORT).keyword(S_ROW, rows[i]).keyword(S_COLUMN, cols[j]);
            StepRun r = run_substep(host, pr, &dmapp4);
            std::string what = std::string(rows[i]) + " " + cols[j];
            if (allowed[i][j]) {
                EXPECT_TRUE(r.rec.messages.empty()) << what;
                EXPECT_EQ(r.rc, 0) << what;
            } else {
                ASSERT_EQ(r.rec.message_ids(), Ids{"344-35"}) << what;
                EXPECT_EQ(r.rec.messages[0].texts,
                          (std::vector<std::string>{row_text[i], col_text[j]}))
                    << what;
                EXPECT_EQ(r.rc, 4) << what;
            }
        }
    }
}

// "DA" is no column form, so it is in no class that a row code can share.
TEST(Dmapp4, UnknownCodesFormTheirOwnClass)
{
    // A column code outside the known forms only pairs with the same class.
    OptionsHost host;
    FakeParse pr;
    pr.list(S_VAR, {1, 2}).flag(SHORT).keyword(S_ROW, "DA").keyword(S_COLUMN, "DA");
    StepRun r = run_substep(host, pr, &dmapp4);
    ASSERT_EQ(r.rec.message_ids(), Ids{"344-35"});
    EXPECT_EQ(r.rec.messages[0].texts, (std::vector<std::string>{"DA", "DA"}));
}

TEST(Dmapp4, SingularLimits)
{
    // two53 is 2^-53, and floor is two representable steps above it; SINGULAR= values from floor
    // up to 1e-4 inclusive draw nothing.
    const double two53 = std::ldexp(1.0, -53);
    const double floor = std::nextafter(std::nextafter(two53, 1.0), 1.0);
    struct S { double x; Ids messages; int rc; };
    // 0 and 1 are errors (code 2000); values below floor warn with 344-55, and values above 1e-4
    // warn with 344-56, each with code 4.
    const S cases[] = {
        {0.0, {"344-54"}, 2000},
        {1.0, {"344-65"}, 2000},
        {1e-16, {"344-55"}, 4},
        {two53, {"344-55"}, 4},
        {std::nextafter(floor, 0.0), {"344-55"}, 4},
        {floor, {}, 0},
        {1e-8, {}, 0},
        {1e-4, {}, 0},
        {std::nextafter(1e-4, 1.0), {"344-56"}, 4},
        {0.001, {"344-56"}, 4},
        {0.5, {"344-56"}, 4},
    };
    OptionsHost host;
    for (const S &c : cases) {
        FakeParse pr;
        pr.list(S_VAR, {1, 2}).number(S_SINGULAR, c.x);
        StepRun r = run_substep(host, pr, &dmapp4);
        EXPECT_EQ(r.rec.message_ids(), c.messages) << c.x;
        EXPECT_EQ(r.rc, c.rc) << c.x;
        // Only 344-55 and 344-56 are checked for their real argument, which must be the SINGULAR=
        // value exactly as given.
        if (!r.rec.messages.empty() && (c.messages[0] == "344-55" || c.messages[0] == "344-56")) {
            EXPECT_EQ(r.rec.messages[0].reals, std::vector<double>{c.x}) << c.x;
        }
    }
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so this only ties floor to the
    // printed decimal; the exact edges are checked by the nextafter cases above.
    EXPECT_DOUBLE_EQ(floor, 1.110223024625157e-16);
}

}  // namespace
