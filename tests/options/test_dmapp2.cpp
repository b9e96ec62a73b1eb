// dmapp2: options of the parse result into the state record, with defaults.
#include <gtest/gtest.h>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

using Ids = std::vector<std::string>;

// kelgraph is passed as false, so the manager's graphics answer is off; only DATA= is given, and
// every other field must come out at its default.
TEST(Dmapp2, DefaultsWhenNothingIsGiven)
{
    OptionsHost host;
    FakeParse pr;
    int data = 0;
    // The DATA= handle ends up in datafile as the same address; the int itself is only compared by
    // address.
    pr.handle(S_DATA, &data);
    StepRun r = run_substep(host, pr, &dmapp2, false);

    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.rec.messages.empty());
    EXPECT_EQ(r.com.datafile, &data);
    EXPECT_EQ(r.com.outcfile, nullptr);
    EXPECT_EQ(r.com.outffile, nullptr);
    // fuzz takes SINGULAR= (0.001 in the next test) and defaults to 1e-8; exact equality holds
    // because both are the same literal.
    EXPECT_EQ(r.com.fuzz, 1e-8);
    EXPECT_EQ(r.com.mininert, 0.8);
    EXPECT_EQ(r.com.ncatvars, 0);
    EXPECT_EQ(r.com.ndimens, 2);
    EXPECT_EQ(r.com.perfreq, 'F');
    EXPECT_EQ(field8(r.com.rowcoor), "DAD     ");
    EXPECT_EQ(field8(r.com.colcoor), "DBD     ");
    // Statistics tables and unadjusted inertias are printed by default,
    // the optional tables are not.
    EXPECT_EQ(r.com.best + r.com.summary + r.com.pattern + r.com.partial, 4);
    EXPECT_EQ(r.com.printinert, 1);
    EXPECT_EQ(r.com.observed + r.com.rp + r.com.cp + r.com.cellchi2 + r.com.expected +
                  r.com.deviatio, 0);
    // By default, rows and columns are both printed and written out.
    EXPECT_EQ(r.com.printrows + r.com.outputrows + r.com.printcols + r.com.outputcols, 4);
    EXPECT_EQ(r.com.mca + r.com.binary + r.com.freqout + r.com.missing + r.com.source, 0);
    EXPECT_EQ(r.com.printgreen + r.com.printbenze + r.com.plotflip, 0);
}

TEST(Dmapp2, ValuesOfGivenSlots)
{
    OptionsHost host;
    FakeParse pr;
    int outc = 0, outf = 0;
    // DIMENS=4.9 must give ndimens 4 and NVARS=3.0 must give ncatvars 3; PRINT=PERCENT turns
    // perfreq from the default 'F' to 'P'.
    pr.number(S_SINGULAR, 0.001).number(S_MININERTIA, 0.5).number(S_NVARS, 3.0)
        .number(S_DIMENS, 4.9).handle(S_OUTC, &outc).handle(S_OUTF, &outf)
        .keyword(S_PRINT, "PERCENT");
    StepRun r = run_substep(host, pr, &dmapp2);
    EXPECT_EQ(r.com.fuzz, 0.001);
    EXPECT_EQ(r.com.mininert, 0.5);
    EXPECT_EQ(r.com.ncatvars, 3);
    EXPECT_EQ(r.com.ndimens, 4);  // truncated toward zero
    EXPECT_EQ(r.com.outcfile, &outc);
    EXPECT_EQ(r.com.outffile, &outf);
    EXPECT_EQ(r.com.perfreq, 'P');
    EXPECT_TRUE(r.rec.messages.empty());
}

// SHORT drops only the four statistics tables and keeps printinert; NOPRINT also clears print and
// printinert.
TEST(Dmapp2, ShortAndNoprintDropTheStatisticsTables)
{
    OptionsHost host;
    FakeParse shortpr;
    shortpr.flag(SHORT);
    StepRun s = run_substep(host, shortpr, &dmapp2);
    EXPECT_EQ(s.com.best + s.com.summary + s.com.pattern + s.com.partial, 0);
    EXPECT_EQ(s.com.printinert, 1);

    FakeParse noprint;
    noprint.flag(NOPRINT);
    StepRun n = run_substep(host, noprint, &dmapp2);
    EXPECT_EQ(n.com.print, 0);
    EXPECT_EQ(n.com.best + n.com.summary + n.com.pattern + n.com.partial, 0);
    EXPECT_EQ(n.com.printinert, 0);
}

TEST(Dmapp2, PrintOptionFlagsAndAll)
{
    // A pointer to member lets one loop check each flag against its own COM field.
    struct Case { int flag; unsigned char COM::*field; };
    const Case cases[] = {
        {OBSERVED, &COM::observed}, {RP, &COM::rp}, {CP, &COM::cp},
        {CELLCHI2, &COM::cellchi2}, {EXPECTED, &COM::expected}, {DEVIATION, &COM::deviatio},
        {MISSING, &COM::missing}, {FREQOUT, &COM::freqout}, {MCA, &COM::mca},
        {BINARY, &COM::binary}, {SOURCE, &COM::source},
    };
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        pr.flag(c.flag);
        StepRun r = run_substep(host, pr, &dmapp2);
        EXPECT_EQ(r.com.*c.field, 1) << "flag " << c.flag;
        // A sum of 1 over all eleven fields shows that the flag set its own field and no other.
        EXPECT_EQ(r.com.observed + r.com.rp + r.com.cp + r.com.cellchi2 + r.com.expected +
                      r.com.deviatio + r.com.missing + r.com.freqout + r.com.mca +
                      r.com.binary + r.com.source,
                  1)
            << "flag " << c.flag << " sets only its own field";
    }
    // ALL turns on the six optional tables, but MISSING and MCA stay off.
    FakeParse all;
    all.flag(ALL);
    StepRun a = run_substep(host, all, &dmapp2);
    EXPECT_EQ(a.com.observed + a.com.rp + a.com.cp + a.com.cellchi2 + a.com.expected +
                  a.com.deviatio, 6);
    EXPECT_EQ(a.com.missing + a.com.mca, 0);
}

TEST(Dmapp2, NorowAndNocolumnForms)
{
    struct Case { const char *what; std::vector<int> flags; int printrows, outputrows, printcols, outputcols; };
    // Sub-forms come as NOROW or NOCOLUMN plus extra flags: DATA keeps printing and stops output,
    // PRINT does the reverse, and BOTH, like the bare flag, stops both. Rows and columns never
    // affect each other.
    const Case cases[] = {
        {"none", {}, 1, 1, 1, 1},
        {"NOROW", {NOROW}, 0, 0, 1, 1},
        {"NOROW=DATA", {NOROW, NOROW_DATA}, 1, 0, 1, 1},
        {"NOROW=PRINT", {NOROW, NOROW_PRINT}, 0, 1, 1, 1},
        {"NOROW=BOTH", {NOROW, NOROW_DATA, NOROW_PRINT}, 0, 0, 1, 1},
        {"NOCOLUMN", {NOCOLUMN}, 1, 1, 0, 0},
        {"NOCOLUMN=DATA", {NOCOLUMN, NOCOL_DATA}, 1, 1, 1, 0},
        {"NOCOLUMN=PRINT", {NOCOLUMN, NOCOL_PRINT}, 1, 1, 0, 1},
        {"NOCOLUMN=BOTH", {NOCOLUMN, NOCOL_DATA, NOCOL_PRINT}, 1, 1, 0, 0},
    };
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        for (int f : c.flags)
            pr.flag(f);
        StepRun r = run_substep(host, pr, &dmapp2);
        EXPECT_EQ(r.com.printrows, c.printrows) << c.what;
        EXPECT_EQ(r.com.outputrows, c.outputrows) << c.what;
        EXPECT_EQ(r.com.printcols, c.printcols) << c.what;
        EXPECT_EQ(r.com.outputcols, c.outputcols) << c.what;
    }
}

TEST(Dmapp2, Plots)
{
    struct Case {
        const char *what;
        std::vector<int> flags;
        bool kelgraph;
        Ids messages;
        int rc, kelgraph_after, plotflip;
    };
    // NOPRINT with PLOTS draws 210-1102; NONE with any other plot request draws 210-1100; PLOTS
    // with graphics off draws 210-1104 and code 4. kelgraph stays 1 only with graphics on and
    // plots not NONE, and FLIP sets plotflip only then.
    const Case cases[] = {
        {"NOPRINT PLOTS", {NOPRINT, PLOTS}, false, {"210-1102"}, 0, 0, 0},
        {"NOPRINT PLOTS(FLIP)=NONE", {NOPRINT, PLOTS, FLIP, PLOTS_NONE}, false,
         {"210-1102", "210-1100"}, 0, 0, 0},
        {"PLOTS(FLIP)=NONE", {PLOTS, FLIP, PLOTS_NONE}, true, {"210-1100"}, 0, 0, 0},
        {"PLOTS=(ALL NONE)", {PLOTS, PLOTS_ALL, PLOTS_NONE}, true, {"210-1100"}, 0, 0, 0},
        {"PLOTS=NONE", {PLOTS, PLOTS_NONE}, true, {}, 0, 0, 0},
        {"PLOTS without graphics", {PLOTS}, false, {"210-1104"}, 4, 0, 0},
        {"PLOTS(FLIP)", {PLOTS, FLIP}, true, {}, 0, 1, 1},
        {"PLOTS", {PLOTS}, true, {}, 0, 1, 0},
        {"nothing, graphics on", {}, true, {}, 0, 1, 0},
    };
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        for (int f : c.flags)
            pr.flag(f);
        StepRun r = run_substep(host, pr, &dmapp2, c.kelgraph);
        EXPECT_EQ(r.rec.message_ids(), c.messages) << c.what;
        EXPECT_EQ(r.rc, c.rc) << c.what;
        EXPECT_EQ(r.com.kelgraph, c.kelgraph_after) << c.what;
        EXPECT_EQ(r.com.plotflip, c.plotflip) << c.what;
    }
}

TEST(Dmapp2, AdjustedInertiasNeedMca)
{
    struct Case {
        const char *what;
        std::vector<int> flags;
        Ids messages;
        int green, benze, inert;
    };
    // Without MCA, GREENACRE or BENZECRI draws 344-74 and is dropped. With MCA, GREENACRE turns
    // off printinert, while BENZECRI with UNADJUSTED keeps it.
    const Case cases[] = {
        {"GREENACRE", {GREENACRE}, {"344-74"}, 0, 0, 1},
        {"BENZECRI", {BENZECRI}, {"344-74"}, 0, 0, 1},
        {"GREENACRE MCA", {GREENACRE, MCA}, {}, 1, 0, 0},
        {"BENZECRI UNADJUSTED MCA", {BENZECRI, UNADJUSTED, MCA}, {}, 0, 1, 1},
        {"MCA", {MCA}, {}, 0, 0, 1},
    };
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        for (int f : c.flags)
            pr.flag(f);
        StepRun r = run_substep(host, pr, &dmapp2);
        EXPECT_EQ(r.rec.message_ids(), c.messages) << c.what;
        EXPECT_EQ(r.com.printgreen, c.green) << c.what;
        EXPECT_EQ(r.com.printbenze, c.benze) << c.what;
        EXPECT_EQ(r.com.printinert, c.inert) << c.what;
    }
}

// DIMENS=3 with NFORM draws 344-50, whose two integer arguments are both 3, yet code 0 and ndimens
// 3. Without NFORM the same value is taken silently.
TEST(Dmapp2, NFormOfDimensIsReported)
{
    OptionsHost host;
    FakeParse n;
    n.number(S_DIMENS, 3.0).flag(NFORM);
    StepRun r = run_substep(host, n, &dmapp2);
    ASSERT_EQ(r.rec.message_ids(), Ids{"344-50"});
    EXPECT_EQ(r.rec.messages[0].ints, (std::vector<int>{3, 3}));
    EXPECT_EQ(r.com.ndimens, 3);
    EXPECT_EQ(r.rc, 0);

    FakeParse d;
    d.number(S_DIMENS, 3.0);
    StepRun q = run_substep(host, d, &dmapp2);
    EXPECT_TRUE(q.rec.messages.empty());
    EXPECT_EQ(q.com.ndimens, 3);
}

// MCA clears every row result, even the RP that was asked for, and leaves CP and the column
// switches on.
TEST(Dmapp2, McaHasNoRowResults)
{
    OptionsHost host;
    FakeParse pr;
    pr.flag(MCA).flag(RP).flag(CP);
    StepRun r = run_substep(host, pr, &dmapp2);
    EXPECT_EQ(r.com.rp, 0);
    EXPECT_EQ(r.com.printrows, 0);
    EXPECT_EQ(r.com.outputrows, 0);
    EXPECT_EQ(r.com.cp, 1);
    EXPECT_EQ(r.com.printcols, 1);
    EXPECT_EQ(r.com.outputcols, 1);
}

// PROFILE= together with either ROW= or COLUMN= is an error: 344-17 and code 2000.
TEST(Dmapp2, ProfileWithRowOrColumnIsAnError)
{
    OptionsHost host;
    for (int slot : {S_ROW, S_COLUMN}) {
        FakeParse pr;
        pr.keyword(S_PROFILE, "ROW").keyword(slot, slot == S_ROW ? "DA" : "DB");
        StepRun r = run_substep(host, pr, &dmapp2);
        EXPECT_EQ(r.rec.message_ids(), Ids{"344-17"}) << slot;
        EXPECT_EQ(r.rc, 2000) << slot;
    }
}

// Codes are stored padded with blanks to 8 characters. Forms without a leading D get a leading
// blank ("AD" becomes " AD     "), and numbered forms gain "/2". PROFILE=ROW gives DAD/DB, COLUMN
// gives DA/DBD, NONE gives A/B, and BOTH gives the defaults.
TEST(Dmapp2, CoordinateCodes)
{
    struct Case { const char *row, *column, *profile, *rowcoor, *colcoor; };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "DAD     ", "DBD     "},
        {"DAD", nullptr, nullptr, "DAD     ", "DBD     "},
        {"DA", nullptr, nullptr, "DA      ", "DBD     "},
        {"AD", nullptr, nullptr, " AD     ", "DBD     "},
        {"A", nullptr, nullptr, " A      ", "DBD     "},
        {"DAD1", nullptr, nullptr, "DAD1/2  ", "DBD     "},
        {"DAID1", nullptr, nullptr, "DAID1/2 ", "DBD     "},
        {nullptr, "DB", nullptr, "DAD     ", "DB      "},
        {nullptr, "BD", nullptr, "DAD     ", " BD     "},
        {nullptr, "B", nullptr, "DAD     ", " B      "},
        {nullptr, "DBD1", nullptr, "DAD     ", "DBD1/2  "},
        {nullptr, "DBID1", nullptr, "DAD     ", "DBID1/2 "},
        {nullptr, nullptr, "ROW", "DAD     ", "DB      "},
        {nullptr, nullptr, "COLUMN", "DA      ", "DBD     "},
        {nullptr, nullptr, "NONE", " A      ", " B      "},
        {nullptr, nullptr, "BOTH", "DAD     ", "DBD     "},
    };
    OptionsHost host;
    for (const Case &c : cases) {
        FakeParse pr;
        if (c.row)
            pr.keyword(S_ROW, c.row);
        if (c.column)
            pr.keyword(S_COLUMN, c.column);
        if (c.profile)
            pr.keyword(S_PROFILE, c.profile);
        StepRun r = run_substep(host, pr, &dmapp2);
        std::string what = std::string(c.row ? c.row : "-") + "/" + (c.column ? c.column : "-") +
                           "/" + (c.profile ? c.profile : "-");
        EXPECT_EQ(field8(r.com.rowcoor), c.rowcoor) << what;
        EXPECT_EQ(field8(r.com.colcoor), c.colcoor) << what;
    }
}

// Runs dmapp2 directly rather than through run_substep, so COM.debug can be set before it runs.
// The record is cleared after install, so only dmapp2's traces are compared: the entry trace at
// level 1 and up, and the return trace at level 2.
TEST(Dmapp2, TracesAtDebugLevels)
{
    OptionsHost host;
    for (int level : {0, 1, 2}) {
        FakeParse pr;
        std::vector<std::string> traces;
        host.run([&] {
            pr.install();
            dmap_com()->debug = level;
            record().clear();
            dmapp2();
            traces = record().traces;
        });
        std::vector<std::string> expected;
        if (level >= 1)
            expected.push_back("dmapp2");
        if (level >= 2)
            expected.push_back("dmapp2 return");
        EXPECT_EQ(traces, expected) << level;
    }
}

}  // namespace
