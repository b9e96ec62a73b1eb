// Variable records, label lengths, buffers and the matrix catalogue that
// setup makes from small CSV data sets. Every expected record is worked out
// by hand from the fixture's columns: a character column's length is its
// longest value, a number without a format is 12 characters formatted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_support.h"
#include "tests/support/module_harness.h"

namespace {

using setuptest::Outcome;

struct Rec {
    int varnum, index, length, flags;
};

void expect_records(const Outcome &r, const std::vector<Rec> &want)
{
    ASSERT_EQ(r.records.size(), want.size()) << r.log;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(r.records[i].varnum, want[i].varnum);
        EXPECT_EQ(r.records[i].index, want[i].index);
        EXPECT_EQ(r.records[i].length, want[i].length);
        EXPECT_EQ(r.records[i].ncategories, 0);
        EXPECT_EQ(r.records[i].flags, want[i].flags);
    }
}

// name: char of 2; alpha, b, gamma3, w: numbers.
const char *kVarData = "name,alpha,b,gamma3,w\nr1,1,2,3,1\nr2,4,5,6,2\n";
// g: char of 2; n: number; city: char of 5; w: number.
const char *kTablesData = "g,n,city,w\nab,1,Paris,2\nc,2.5,Rome,1\nab,1,Oslo,3\n";

TEST(Records, VarModeWithWeightIdAndSupplementary)
{
    Outcome r = setuptest::run("dualmap data=v; var alpha b gamma3; weight w; id name; supplementary gamma3;",
                           {{"v.csv", kVarData}});
    EXPECT_EQ(r.setup_code, 0) << r.log;
    EXPECT_EQ(r.nvars, 3);
    EXPECT_EQ(r.nvarstrs, 5);
    EXPECT_EQ(r.varstr, 0);
    expect_records(r, {{2, 0, 8, 0}, {3, 1, 8, 0}, {4, 2, 8, 8}, {5, 3, 8, 0}, {1, 4, 2, 2}});
    EXPECT_EQ(r.weight, 3);
    EXPECT_EQ(r.idvar, 4);
    EXPECT_EQ(r.nrawcols, 5);
    EXPECT_EQ(r.bufflen, 12);  // 5 units, raised to 4 * DIMENS + 4
    // Columns are labelled by the widest VAR name (gamma3), rows by the ID.
    EXPECT_EQ(r.lengthmax, 6);
    EXPECT_EQ(r.lengthrow, 6);
    EXPECT_EQ(r.lengthcol, 6);
}

TEST(Records, VarModeLabelLengths)
{
    struct Case {
        const char *statements;
        const char *schema;
        int lengthmax;
    } cases[] = {
        // Without ID the rows are labelled in 8 characters (the first record's length).
        {"dualmap data=v; var alpha b;", nullptr, 8},
        // An ID with a format of width 20 labels rows in 20 characters.
        {"dualmap data=v; var alpha b; id name;", R"({"variables": {"name": {"format": 20}}})", 20},
        // A variable label counts instead of the name.
        {"dualmap data=v; var alpha b; id name;",
         R"({"variables": {"b": {"label": "Label of exactly 26 chars."}}})", 26},
        {"dualmap data=v dimens=4; var alpha b gamma3;", nullptr, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statements);
        std::map<std::string, std::string> files{{"v.csv", kVarData}};
        if (c.schema)
            files["v.schema.json"] = c.schema;
        Outcome r = setuptest::run(c.statements, files);
        EXPECT_EQ(r.setup_code, 0) << r.log;
        EXPECT_EQ(r.lengthmax, c.lengthmax);
        EXPECT_EQ(r.lengthrow, c.lengthmax);
        EXPECT_EQ(r.lengthcol, c.lengthmax);
    }
}

TEST(Records, BufferLengthFollowsDimensions)
{
    Outcome r = setuptest::run("dualmap data=v dimens=4; var alpha b gamma3;", {{"v.csv", kVarData}});
    EXPECT_EQ(r.nrawcols, 3);
    EXPECT_EQ(r.bufflen, 20);  // 4 * 4 + 4
}

TEST(Records, TablesModeSectionsAndWeight)
{
    Outcome r = setuptest::run("dualmap data=t; tables g n, city; weight w;", {{"t.csv", kTablesData}});
    EXPECT_EQ(r.setup_code, 0) << r.log;
    EXPECT_EQ(r.nvars, 3);
    EXPECT_EQ(r.nvarstrs, 7);
    EXPECT_EQ(r.varstr, 3);
    expect_records(r, {// section A: raw values, flag 4 (+1 for character)
                       {1, 0, 2, 5}, {2, 1, 8, 4}, {3, 2, 5, 5},
                       // section B: formatted texts
                       {1, 0, 2, 6}, {2, 1, 12, 6}, {3, 3, 5, 6},
                       // the weight, after section B
                       {4, 4, 8, 0}});
    EXPECT_EQ(r.weight, 6);
    EXPECT_EQ(r.nrawcols, 5);
    EXPECT_EQ(r.bufflen, 12);  // 3 + 5 units, raised to 12
    EXPECT_EQ(r.lengthmax, 12); // widest row-side text (n)
}

TEST(Records, TablesModeLabelLengths)
{
    struct Case {
        const char *statements;
        int lengthmax;
    } cases[] = {
        {"dualmap data=t; tables g n, city;", 12},
        // Crossed rows: 2 + 12 joined by a 3-character separator.
        {"dualmap data=t cross=row; tables g n, city;", 17},
        {"dualmap data=t cross=both; tables g n, city g;", 17},
        {"dualmap data=t cross=column; tables g, city g;", 10},
        {"dualmap data=t; tables g, city;", 5},
        // MCA: the column labels take the row labels' length.
        {"dualmap data=t mca; tables g city;", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statements);
        Outcome r = setuptest::run(c.statements, {{"t.csv", kTablesData}});
        EXPECT_LE(r.setup_code, 4) << r.log;
        EXPECT_EQ(r.lengthmax, c.lengthmax);
    }
}

TEST(Records, BinaryPseudoVariable)
{
    Outcome r = setuptest::run("dualmap data=t binary; tables g city;", {{"t.csv", kTablesData}});
    EXPECT_EQ(r.setup_code, 0) << r.log;
    EXPECT_EQ(r.nvars, 3);
    EXPECT_EQ(r.nvarstrs, 6);
    EXPECT_EQ(r.nexpr1, 1);
    EXPECT_EQ(r.nexpr2, 2);
    EXPECT_EQ(r.varstr, 3);
    expect_records(r, {{-1, 0, 8, 4}, {1, 1, 2, 5}, {3, 2, 5, 5},
                       {-1, 0, 12, 6}, {1, 2, 2, 6}, {3, 3, 5, 6}});
    EXPECT_EQ(r.nrawcols, 4);
    EXPECT_EQ(r.lengthmax, 12);
}

TEST(Records, SupplementaryFlagsBothSections)
{
    Outcome r = setuptest::run("dualmap data=t; tables g n, city; supplementary n;", {{"t.csv", kTablesData}});
    EXPECT_EQ(r.setup_code, 0) << r.log;
    expect_records(r, {{1, 0, 2, 5}, {2, 1, 8, 12}, {3, 2, 5, 5},
                       {1, 0, 2, 6}, {2, 1, 12, 14}, {3, 3, 5, 6}});
}

TEST(Records, DataSetType)
{
    struct Case {
        const char *type;
        int code;
        const char *message;
    } cases[] = {
        {"DATA", 0, nullptr},
        {"CORR", 2000, "The input data set has TYPE=CORR; a data set of this statistical type cannot be analysed."},
        {"DISTANCE", 2000, "TYPE=DISTANCE;"},
        {"EST", 2000, "TYPE=EST;"},
        {"WEIRD", 4, "The input data set type WEIRD is unknown; it is read as ordinary data."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Outcome r = setuptest::run("dualmap data=t; tables g, city;",
                               {{"t.csv", kTablesData},
                                {"t.schema.json", std::string(R"({"type": ")") + c.type + "\"}"}});
        EXPECT_EQ(r.setup_code, c.code) << r.log;
        if (c.message) {
            EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        } else {
            EXPECT_EQ(r.log.find("TYPE="), std::string::npos) << r.log;
        }
        // A warning still reads the groups; a statistical type reads none.
        EXPECT_EQ(r.groups.size(), c.code == 2000 ? 0u : 1u);
    }
}

TEST(Catalogue, NamesAndStoreFields)
{
    Outcome r = setuptest::run("dualmap data=t singular=1e-6; tables g, city;", {{"t.csv", kTablesData}});
    ASSERT_EQ(r.zmaflag, 1) << r.log;
    // the store's zero test is exact: SINGULAR= judges singular values only,
    // where the analysis applies it itself
    EXPECT_EQ(r.tolerance, 0.0);
    // The store keeps the first 8 characters of a name.
    const std::vector<std::string> want = {
        "(TEMP-0)", "ROW",      "COL",      "TEMP1",    "TEMP2",    "",         "VECLEFT",  "VECRIGHT",
        "ROWLAB",   "COLLAB",   "CONTINGE", "MASSES",   "WEIGHT",   "VALUES",   "CHITAB2",  "RAWDAT",
        "PROPOR",   "CHITAB1",  "PROFILE",  "SUMMLAB",  "HOLDVAL",  "SROWS",    "SROWIND",  "SCOLS",
        "SCOLIND",  "SROWLAB",  "SROWFLAG", "SCOLLAB",  "SCOLFLAG", "PARTIAL",  "PATTERN",  "SUMMARYS",
        "SRPATTER", "SUPCOSNS", "SCPATTER", "SSUMMARY", "BEST",     "NROWCOOR", "NCOLCOOR", "NSROWCOO",
        "NSCOLCOO", "NROWLAB",  "NCOLLAB",  "NSROWLAB", "NSCOLLAB"};
    EXPECT_EQ(r.names, want);
    // The catalogue and the header's numbers agree.
    for (int m = 1; m <= DMAP_LAST_MATRIX; ++m) {
        const char *name = dmap_matrix_name(m);
        EXPECT_EQ(std::string(name ? name : "").substr(0, 8), want[static_cast<size_t>(m)]) << m;
    }
    EXPECT_STREQ(dmap_matrix_name(RAWDAT), "RAWDAT");
    EXPECT_STREQ(dmap_matrix_name(NSCOLCOOR), "NSCOLCOOR");
    EXPECT_EQ(dmap_matrix_name(5), nullptr);
    EXPECT_EQ(dmap_matrix_name(45), nullptr);
}

TEST(Catalogue, DebugTraces)
{
    Outcome quiet = setuptest::run("dualmap data=t; tables g, city;", {{"t.csv", kTablesData}}, "dualmap=1");
    EXPECT_NE(quiet.log.find("dmapset"), std::string::npos);
    EXPECT_NE(quiet.log.find("zmaflag = 1."), std::string::npos);
    EXPECT_EQ(quiet.log.find("dmapset return"), std::string::npos);
    EXPECT_EQ(quiet.log.find("---istr---"), std::string::npos);

    Outcome loud = setuptest::run("dualmap data=t; tables g, city;", {{"t.csv", kTablesData}}, "dualmap=2");
    for (const char *line : {"dmapset return", "dmapin return", "---istr---  =  3.", "formatted?  =  2.",
                             "nrawcols = 2.", "lengthmax = 5.", "dmapd3 rc=0.", "nrawrows = 3.",
                             "dmapre rc=0."})
        EXPECT_NE(loud.log.find(line), std::string::npos) << line << "\n" << loud.log;
}

}  // namespace

namespace {

// Refuses the n-th request for a setup block (flags 0x3004 or 0x3006) of the
// second allocator; every other request goes to the host.
host_alloc_fn real_alloc2 = nullptr;
int refuse_at = 0;
int setup_blocks = 0;

void *refusing_alloc2(size_t size, int flags) noexcept
{
    if ((flags == 0x3004 || flags == 0x3006) && ++setup_blocks == refuse_at)
        return nullptr;
    return real_alloc2(size, flags);
}

TEST(Records, RefusedBlockEndsTheRunCleanly)
{
    struct Case {
        int refuse;              // 1 records, 2 observation buffer, 3 label block
        bool buffers_made;       // dmapd3 ran
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refuse);
        host::Settings s = dmtest::test_settings();
        s.debug_words = "dualmap";
        dmtest::HostFixture fx(s);
        fx.write_work_file("t.csv", kTablesData);
        host_allocator *a2 = fx.session().context()->alloc2;
        real_alloc2 = reinterpret_cast<host_alloc_fn>(a2->entry[0]);
        a2->entry[0] = host_alloc_entry(&refusing_alloc2);
        refuse_at = c.refuse;
        setup_blocks = 0;
        int code = fx.run_driver("dualmap data=t; tables g, city;");
        a2->entry[0] = host_alloc_entry(real_alloc2);
        std::string log = fx.log();
        EXPECT_EQ(code, 1016) << log;
        EXPECT_EQ(log.find("dmapd3") != std::string::npos, c.buffers_made) << log;
        EXPECT_EQ(log.find("dmapin"), std::string::npos) << log;  // no store without buffers
        EXPECT_EQ(log.find("dmapre"), std::string::npos) << log;
        EXPECT_NE(log.find("dmapfr"), std::string::npos) << log;
    }
}

}  // namespace
