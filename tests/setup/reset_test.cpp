// The per-BY-group reset: RAWDAT's rows (checked byte for byte against rows
// written out by hand), the two passes over every group, incomplete
// observations, the range check, and the same results when the store keeps
// RAWDAT on the utility data set (a store limit of one double).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/setup/setup_support.h"
#include "tests/support/module_harness.h"

namespace {

using setuptest::num;
using setuptest::right;
using setuptest::Outcome;
using setuptest::text;

// The store's residence answer expected without spill words: the stress
// configuration of the test script may make every matrix spill.
bool spill_forced()
{
    const char *extra = std::getenv("DUALMAP_DEBUG_WORDS");
    return extra && std::string(extra).find("zmalimit") != std::string::npos;
}

const char *kVarData = "name,alpha,b,gamma3,w\nr1,1,2,3,1\nr2,4,5,6,2\n";
const char *kTablesData = "g,n,city,w\nab,1,Paris,2\nc,2.5,Rome,1\nab,1,Oslo,3\n";

class Spill : public ::testing::TestWithParam<const char *> {
protected:
    Outcome run(const std::string &statements, const std::map<std::string, std::string> &files)
    {
        return setuptest::run(statements, files, GetParam());
    }
    // The same with the raw data stored whatever the table: at trace level
    // 3 they are printed, so they are kept even where the table is counted
    // as they are read.
    Outcome run_raw(const std::string &statements, const std::map<std::string, std::string> &files)
    {
        return setuptest::run(statements, files, std::string("dualmap=3 ") + GetParam());
    }
    void expect_residence(const Outcome &r)
    {
        for (const auto &g : r.groups) {
            if (g.code != 0)
                continue;
            if (std::string(GetParam()).find("zmalimit=2") != std::string::npos) {
                EXPECT_EQ(g.residence, 'd');
            } else if (!spill_forced()) {
                EXPECT_EQ(g.residence, 'm');
            }
        }
    }
};

TEST_P(Spill, VarModeRows)
{
    Outcome r = run("dualmap data=v; var alpha b gamma3; weight w; id name;", {{"v.csv", kVarData}});
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    EXPECT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.nrawrows, 2);
    ASSERT_EQ(g.rows.size(), 2u);
    EXPECT_EQ(g.rows[0], num(1) + num(2) + num(3) + num(1) + text("r1", 1));
    EXPECT_EQ(g.rows[1], num(4) + num(5) + num(6) + num(2) + text("r2", 1));
    expect_residence(r);
}

TEST_P(Spill, TablesModeRows)
{
    Outcome r = run("dualmap data=t; tables g n, city; weight w;", {{"t.csv", kTablesData}});
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    EXPECT_EQ(g.code, 0) << r.log;
    ASSERT_EQ(g.rows.size(), 3u);
    // Formatted texts from section B (g in 1 unit, n in 12 characters over 2
    // units, city in 1 unit), then the weight as a number.
    EXPECT_EQ(g.rows[0], text("ab", 1) + right("1", 12, 2) + text("Paris", 1) + num(2));
    EXPECT_EQ(g.rows[1], text("c", 1) + right("2.5", 12, 2) + text("Rome", 1) + num(1));
    EXPECT_EQ(g.rows[2], text("ab", 1) + right("1", 12, 2) + text("Oslo", 1) + num(3));
    expect_residence(r);
}

TEST_P(Spill, BinaryObservationNumbers)
{
    Outcome r = run("dualmap data=t binary; tables g city;", {{"t.csv", kTablesData}});
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.rows.size(), 3u) << r.log;
    EXPECT_EQ(g.rows[0], right("1", 12, 2) + text("ab", 1) + text("Paris", 1));
    EXPECT_EQ(g.rows[1], right("2", 12, 2) + text("c", 1) + text("Rome", 1));
    EXPECT_EQ(g.rows[2], right("3", 12, 2) + text("ab", 1) + text("Oslo", 1));
}

TEST_P(Spill, BinaryNumbersCountKeptObservations)
{
    Outcome r = run("dualmap data=t binary; tables g city;", {{"t.csv", "g,city\na,x\n,y\nb,z\n"}});
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.rows.size(), 2u) << r.log;
    EXPECT_EQ(g.rows[0], right("1", 12, 2) + text("a", 1) + text("x", 1));
    EXPECT_EQ(g.rows[1], right("2", 12, 2) + text("b", 1) + text("z", 1));
}

TEST_P(Spill, ByGroupsReadTwice)
{
    Outcome r = run_raw("dualmap data=by; tables g, h; by s;",
                {{"by.csv", "s,g,h\nF,a,x\nF,b,y\nM,a,x\nM,a,y\nM,b,x\nN,b,y\nN,a,y\n"}});
    ASSERT_EQ(r.groups.size(), 3u) << r.log;
    const std::vector<std::vector<std::string>> want = {
        {"ax", "by"}, {"ax", "ay", "bx"}, {"by", "ay"}};
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE("group " + std::to_string(k));
        const auto &g = r.groups[k];
        EXPECT_EQ(g.code, 0);
        EXPECT_EQ(g.nrawrows, static_cast<int>(want[k].size()));
        EXPECT_EQ(g.reads, 2 * static_cast<int>(want[k].size()));  // count, then store
        EXPECT_EQ(g.positions, 1);
        ASSERT_EQ(g.rows.size(), want[k].size());
        for (size_t i = 0; i < want[k].size(); ++i)
            EXPECT_EQ(g.rows[i], text(want[k][i].substr(0, 1), 1) + text(want[k][i].substr(1, 1), 1));
    }
    expect_residence(r);
}

// Without BY variables the first pass counts records without decoding
// them, so the count must agree with the rows the second pass decodes
// whatever the record layout: blank lines, CRLF ends, a quoted field
// holding the delimiter, a line break and a doubled quote, a last record
// without a line end.
TEST_P(Spill, CountedRowsAreTheStoredRows)
{
    const struct {
        const char *what;
        const char *csv;
        std::vector<std::pair<std::string, std::string>> want;  // g and h of each stored row
    } cases[] = {
        {"plain", "g,h\na,x\nb,y\nc,z\n", {{"a", "x"}, {"b", "y"}, {"c", "z"}}},
        {"blank lines", "g,h\n\na,x\n\n\nb,y\n\n", {{"a", "x"}, {"b", "y"}}},
        {"CRLF and no last line end", "g,h\r\na,x\r\nb,y\r\nc,z", {{"a", "x"}, {"b", "y"}, {"c", "z"}}},
        {"quoted fields", "g,h\n\"a\",\"x,\ny\"\nb,\"\"\"q\"\n\"c\",z\n",
         {{"a", "x,\ny"}, {"b", "\"q"}, {"c", "z"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run_raw("dualmap data=q; tables g, h;", {{"q.csv", c.csv}});
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        const auto &g = r.groups[0];
        EXPECT_EQ(g.code, 0) << r.log;
        EXPECT_EQ(g.nrawrows, static_cast<int>(c.want.size()));
        EXPECT_EQ(g.reads, 2 * static_cast<int>(c.want.size()));  // count, then store
        ASSERT_EQ(g.rows.size(), c.want.size()) << r.log;
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(g.rows[i], text(c.want[i].first, 1) + text(c.want[i].second, 1));
    }
}

// g: a character TABLES variable; n: a numeric one with ".", ".A" missing.
const char *kMissingData = "g,n\na,1\n,2\nb,.\nc,.A\nd,3\n";

TEST_P(Spill, IncompleteObservationsDropped)
{
    Outcome r = run_raw("dualmap data=m; tables g, n;", {{"m.csv", kMissingData}});
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    EXPECT_EQ(g.code, 0);
    EXPECT_EQ(g.nrawrows, 2);
    ASSERT_EQ(g.rows.size(), 2u);
    EXPECT_EQ(g.rows[0], text("a", 1) + right("1", 12, 2));
    EXPECT_EQ(g.rows[1], text("d", 1) + right("3", 12, 2));
    EXPECT_NE(r.log.find("Observations dropped because a TABLES variable has a missing value: 3."),
              std::string::npos)
        << r.log;
    EXPECT_EQ(r.xexitrc, 4);
}

TEST_P(Spill, MissingOptionKeepsEveryObservation)
{
    Outcome r = run_raw("dualmap data=m missing; tables g, n;", {{"m.csv", kMissingData}});
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    EXPECT_EQ(g.code, 0);
    ASSERT_EQ(g.rows.size(), 5u);
    EXPECT_EQ(g.rows[1], text("", 1) + right("2", 12, 2));
    EXPECT_EQ(g.rows[2], text("b", 1) + right(".", 12, 2));
    EXPECT_EQ(g.rows[3], text("c", 1) + right(".A", 12, 2));
    EXPECT_EQ(r.log.find("Observations dropped"), std::string::npos) << r.log;
    EXPECT_EQ(r.xexitrc, 0);
}

TEST_P(Spill, GroupWithTooFewCompleteObservations)
{
    // Group 0 keeps none of its two observations, group 1 one of three;
    // group 2 keeps both of its own.
    Outcome r = run_raw("dualmap data=d; tables g, h; by s;",
                    {{"d.csv", "s,g,h\n0,,x\n0,a,\n1,a,\n1,,y\n1,b,x\n2,a,x\n2,b,y\n"}});
    ASSERT_EQ(r.groups.size(), 3u) << r.log;
    EXPECT_EQ(r.groups[0].code, 108);
    EXPECT_EQ(r.groups[0].nrawrows, 0);
    EXPECT_EQ(r.groups[1].code, 108);
    EXPECT_EQ(r.groups[1].nrawrows, 1);
    EXPECT_EQ(r.groups[2].code, 0);
    EXPECT_EQ(r.groups[2].nrawrows, 2);
    ASSERT_EQ(r.groups[2].rows.size(), 2u);
    EXPECT_EQ(r.groups[2].rows[1], text("b", 1) + text("y", 1));
    size_t at = r.log.find("Observations dropped because a TABLES variable has a missing value: 2.");
    ASSERT_NE(at, std::string::npos) << r.log;
    // Both groups report two dropped observations.
    EXPECT_NE(r.log.find("Observations dropped because a TABLES variable has a missing value: 2.", at + 1),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("Fewer than 2 active rows (or complete observations) remain"), std::string::npos)
        << r.log;
}

TEST_P(Spill, ExactlyTwoCompleteObservationsPass)
{
    Outcome r = run_raw("dualmap data=d; tables g, h;", {{"d.csv", "g,h\na,\nb,x\nc,y\n"}});
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    EXPECT_EQ(r.groups[0].code, 0);
    EXPECT_EQ(r.groups[0].nrawrows, 2);
    EXPECT_EQ(r.groups[0].rows.size(), 2u);
}

TEST_P(Spill, RangeCheck)
{
    struct Case {
        const char *value;
        int code;
        const char *shown;  // the value as message 27 gives it
    } cases[] = {
        {"1E102", 108, "1e+102"},
        {"-1E102", 108, "-1e+102"},
        {"2.6E101", 0, nullptr},
        {"-2.6E101", 0, nullptr},
        {"2.6196213420787266E101", 0, nullptr},  // the limit itself passes
        {"2.62E101", 108, "2.62e+101"},
        {".", 0, nullptr},
        {".Z", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Outcome r = run("dualmap data=r; var a b;", {{"r.csv", std::string("a,b\n1,2\n3,") + c.value + "\n"}});
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        EXPECT_EQ(r.groups[0].code, c.code) << r.log;
        if (c.shown) {
            EXPECT_NE(r.log.find(std::string("The input value ") + c.shown + " is too large"), std::string::npos)
                << r.log;
        } else {
            EXPECT_EQ(r.log.find("is too large"), std::string::npos) << r.log;
        }
    }
}

TEST_P(Spill, RangeCheckCoversTheWeightOnly)
{
    // In TABLES mode the weight is checked; a TABLES variable's value is a text.
    Outcome weight = run("dualmap data=t; tables g, n; weight w;", {{"t.csv", "g,n,w\na,1,1\nb,2,1E102\n"}});
    ASSERT_EQ(weight.groups.size(), 1u) << weight.log;
    EXPECT_EQ(weight.groups[0].code, 108);
    Outcome level = run("dualmap data=t; tables g, n; weight w;", {{"t.csv", "g,n,w\na,1,1\nb,1E102,1\n"}});
    ASSERT_EQ(level.groups.size(), 1u) << level.log;
    EXPECT_EQ(level.groups[0].code, 0);
}

TEST_P(Spill, RangeCheckAbandonsOnlyItsGroup)
{
    Outcome r = run("dualmap data=r; var a b; by s;", {{"r.csv", "s,a,b\n1,1,2\n1,1E102,2\n2,1,2\n2,3,4\n"}});
    ASSERT_EQ(r.groups.size(), 2u) << r.log;
    EXPECT_EQ(r.groups[0].code, 108);
    EXPECT_EQ(r.groups[1].code, 0);
    ASSERT_EQ(r.groups[1].rows.size(), 2u);
    EXPECT_EQ(r.groups[1].rows[1], num(3) + num(4));
}

TEST_P(Spill, RawDataPrintedAtLevel3)
{
    Outcome r = run("dualmap data=t; tables g, city;", {{"t.csv", kTablesData}});
    EXPECT_EQ(r.listing.find("RAWDAT in dmapre"), std::string::npos);
    Outcome loud = setuptest::run("dualmap data=t; tables g, city;", {{"t.csv", kTablesData}},
                                  std::string("dualmap=3 ") + GetParam());
    ASSERT_EQ(loud.groups.size(), 1u) << loud.log;
    // printed into the listing; the log keeps only the traces
    EXPECT_NE(loud.listing.find("RAWDAT in dmapre"), std::string::npos) << loud.listing;
    EXPECT_EQ(loud.log.find("RAWDAT in dmapre"), std::string::npos) << loud.log;
    for (const char *label : {"Paris", "Rome", "Oslo"})
        EXPECT_NE(loud.listing.find(label), std::string::npos) << label << "\n" << loud.listing;
}

// An unweighted pair table or MCA is counted as the rows are stored, and
// then nothing reads the raw data: they are not stored at all. A weight
// reads them, so they are stored and no table is counted on the way.
TEST_P(Spill, TableCountedWhileStoringStoresNoRawData)
{
    const struct {
        const char *what;
        const char *step;  // reads data set d
        const char *csv;
        int rows;   // kept
        bool raw;   // RAWDAT stored
    } cases[] = {
        {"pair table", "dualmap data=d; tables g, city;", kTablesData, 3, false},
        {"pair table, an observation dropped", "dualmap data=d; tables g, h;", "g,h\na,\nb,x\nc,y\n", 2, false},
        {"pair table with BY groups", "dualmap data=d; tables g, h; by s;", "s,g,h\nF,a,x\nF,b,y\nM,a,x\nM,b,x\n", 2,
         false},
        {"weighted pair table", "dualmap data=d; tables g, city; weight w;", kTablesData, 3, true},
        {"MCA", "dualmap data=d mca; tables g city;", kTablesData, 3, false},
        {"MCA, an observation dropped", "dualmap data=d mca; tables g h;", "g,h\na,\nb,x\nc,y\n", 2, false},
        {"weighted MCA", "dualmap data=d mca; tables g city; weight w;", kTablesData, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(c.step, {{"d.csv", c.csv}});
        ASSERT_FALSE(r.groups.empty()) << r.log;
        for (const auto &g : r.groups) {
            EXPECT_EQ(g.code, 0) << r.log;
            EXPECT_EQ(g.nrawrows, c.rows);
            EXPECT_EQ(g.positions, 1);
            EXPECT_EQ(g.rows.size(), c.raw ? static_cast<size_t>(c.rows) : 0u);
            EXPECT_EQ(g.residence == '.', !c.raw);
            EXPECT_EQ(g.tallied, c.raw ? -1 : c.rows);
        }
    }
}

// Levels too many for the count while storing: it gives up, and the group
// is read again and stored as raw data, every row. Met at the end of the
// group (900 x 900 pairs, 1800 levels of an MCA in 900 rows), or in its
// first block of rows while the host is still reading (800 x 900 pairs in
// 40,000 rows).
TEST_P(Spill, TableOfTooManyLevelsStoresTheRawDataAfterAll)
{
    struct Data {
        int rows, g_levels, h_levels;
    };
    for (const Data &data : {Data{900, 900, 900}, Data{40000, 800, 900}}) {
        auto g_of = [&](int i) { return "g" + std::to_string(i % data.g_levels); };
        auto h_of = [&](int i) { return "h" + std::to_string((data.rows - 1 - i) % data.h_levels); };
        std::string csv = "g,h\n";
        for (int i = 0; i < data.rows; ++i)
            csv += g_of(i) + "," + h_of(i) + "\n";
        for (const char *step : {"dualmap data=m; tables g, h;", "dualmap data=m mca; tables g h;"}) {
            SCOPED_TRACE(std::string(step) + " over " + std::to_string(data.rows) + " rows");
            Outcome r = run(step, {{"m.csv", csv}});
            ASSERT_EQ(r.groups.size(), 1u) << r.log;
            const auto &g = r.groups[0];
            EXPECT_EQ(g.code, 0) << r.log;
            EXPECT_EQ(g.nrawrows, data.rows);
            EXPECT_EQ(g.tallied, -1);
            EXPECT_EQ(g.positions, 2);  // back to the group's start for the count, and again for the raw data
            ASSERT_EQ(g.rows.size(), static_cast<size_t>(data.rows));
            for (int i = 0; i < data.rows; ++i)
                ASSERT_EQ(g.rows[i], text(g_of(i), 1) + text(h_of(i), 1)) << i;
            expect_residence(r);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Store, Spill, ::testing::Values("", "zmalimit=2"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(*info.param ? "spilled" : "plain");
                         });

// Through the procedure driver: a dropped group does not stop the next one,
// and the run ends with the worst group's code.
TEST(Driver, DroppedGroupThenNextGroup)
{
    host::Settings s = dmtest::test_settings();
    s.debug_words = "dualmap=2";
    dmtest::HostFixture fx(s);
    fx.write_work_file("d.csv", "s,g,h\n1,a,\n1,,y\n1,b,x\n2,a,x\n2,b,y\n");
    int code = fx.run_driver("dualmap data=d; tables g, h; by s;");
    std::string log = fx.log();
    EXPECT_EQ(code, 108) << log;
    EXPECT_NE(log.find("dmapre rc=108."), std::string::npos) << log;
    EXPECT_NE(log.find("dmapre rc=0."), std::string::npos) << log;
    // dmapcon runs for the second group only.
    size_t n = 0;
    for (size_t at = log.find("dmapcon\n"); at != std::string::npos; at = log.find("dmapcon\n", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << log;
}

TEST(Driver, OutOfRangeValueEndsWithCode108)
{
    dmtest::HostFixture fx;
    fx.write_work_file("r.csv", "a,b\n1,2\n1E102,3\n");
    int code = fx.run_driver("dualmap data=r; var a b;");
    EXPECT_EQ(code, 108) << fx.log();
    EXPECT_NE(fx.log().find("The input value 1e+102 is too large"), std::string::npos) << fx.log();
}

}  // namespace
