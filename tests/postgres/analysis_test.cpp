// Whole analyses over PostgreSQL tables: the same results as from CSV, and
// an aggregating view with a WEIGHT giving what the raw rows give.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/postgres/pg_server.h"

namespace {

using dmtest::kSmoking;
using pgtest::server;

// The fruit survey with its records sorted by region (stably), as a BY
// step over the CSV file needs them.
std::string fruit_by_region()
{
    std::istringstream in(dmtest::file_text(std::string(DUALMAP_SOURCE_DIR) + "/examples/fruit.csv"));
    std::string header, line;
    std::getline(in, header);
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    auto region = [](const std::string &l) { return l.substr(l.find(',') + 1, l.find(',', l.find(',') + 1)); };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const std::string &a, const std::string &b) { return region(a) < region(b); });
    std::string out = header + "\n";
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

TEST(PgAnalysis, SameTablesAsFromCsv)
{
    REQUIRE_SERVER();
    std::string fruit = fruit_by_region();
    ASSERT_EQ(pgtest::load_csv("smoking", "staff text, none int, light int, medium int, heavy int, weight int",
                               kSmoking),
              "");
    ASSERT_EQ(pgtest::load_csv("fruit", "id int, region varchar(10), fruit text, age text", fruit), "");
    struct Case {
        const char *data;
        const char *step;
    } cases[] = {
        {"smoking", " dimens=2; var none light medium heavy; id staff; weight weight;"},
        {"fruit", " mca; tables region fruit age; supplementary age;"},
        {"fruit", " mca n=2; tables fruit age; by region;"},
    };
    for (const Case &c : cases) {
        dmtest::HostFixture fx(pgtest::settings_with_pg());
        fx.write_work_file("smoking.csv", kSmoking);
        fx.write_work_file("fruit.csv", fruit);
        std::string d = c.data;
        // Warnings (code 4) about tied inertias are the data's, and the same
        // from both sources.
        int code = fx.run_driver("dualmap data=" + d + " outc=oc1 outf=of1" + c.step);
        ASSERT_LE(code, 4) << fx.log();
        ASSERT_EQ(fx.run_driver("dualmap data=pg." + d + " outc=oc2 outf=of2" + c.step), code) << fx.log();
        for (const char *out : {"oc", "of"}) {
            std::string a = fx.work_dir() + "/" + out + "1.csv", b = fx.work_dir() + "/" + out + "2.csv";
            EXPECT_EQ(pgtest::compare_csv_files(a, b), "") << c.data << c.step;
            EXPECT_GT(dmtest::file_text(a).size(), 100u);
        }
    }
}

// The fruit survey as published, in region blocks North, South, East, West:
// a BY step over it, from CSV (which the reader sorts) and from PostgreSQL
// (which the server sorts), gives what the sorted records give.
TEST(PgAnalysis, UnsortedByGroupsGiveWhatSortedDataGive)
{
    REQUIRE_SERVER();
    std::string stored = dmtest::file_text(std::string(DUALMAP_SOURCE_DIR) + "/examples/fruit.csv");
    ASSERT_NE(stored, fruit_by_region());
    ASSERT_EQ(pgtest::load_csv("fruit_stored", "id int, region varchar(10), fruit text, age text", stored), "");
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    fx.write_work_file("sorted.csv", fruit_by_region());
    fx.write_work_file("stored.csv", stored);
    const std::string step = " mca n=2; tables fruit age; by region;";
    // Warnings (code 4) about tied inertias are the data's, the same for all.
    int code = fx.run_driver("dualmap data=sorted outc=oc0 outf=of0" + step);
    ASSERT_LE(code, 4) << fx.log();
    EXPECT_EQ(fx.log().find("are read sorted"), std::string::npos) << fx.log();
    ASSERT_EQ(fx.run_driver("dualmap data=stored outc=oc1 outf=of1" + step), code) << fx.log();
    EXPECT_NE(fx.log().find("The observations of data set stored are read sorted by region"), std::string::npos)
        << fx.log();
    ASSERT_EQ(fx.run_driver("dualmap data=pg.fruit_stored outc=oc2 outf=of2" + step), code) << fx.log();
    for (const char *out : {"oc", "of"}) {
        std::string want = fx.work_dir() + "/" + out + "0.csv";
        EXPECT_GT(dmtest::file_text(want).size(), 100u);
        for (const char *got : {"1", "2"})
            EXPECT_EQ(pgtest::compare_csv_files(want, fx.work_dir() + "/" + out + got + ".csv"), "") << out << got;
    }
}

// The view sums the raw rows' combinations into counts; with the count as
// weight, the Burt table, inertias and coordinates are those of the rows.
TEST(PgAnalysis, AggregatingViewWithWeightMatchesRawRows)
{
    REQUIRE_SERVER();
    ASSERT_EQ(pgtest::sql("SELECT setseed(0.25);"
                          "CREATE TABLE big AS SELECT 'a' || (1 + floor(random() * 3))::int AS a,"
                          " 'b' || (1 + floor(random() * 4))::int AS b, 'c' || (1 + floor(random() * 5))::int AS c"
                          " FROM generate_series(1, 20000);"
                          "CREATE VIEW agg AS SELECT a, b, c, count(*) AS n FROM big GROUP BY a, b, c;"),
              "");
    EXPECT_EQ(pgtest::rows("SELECT count(*) FROM agg")[0][0], "60");
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    ASSERT_EQ(fx.run_driver("dualmap data=pg.big mca outc=raw outf=rawf; tables a b c;"), 0) << fx.log();
    ASSERT_EQ(fx.run_driver("dualmap data=pg.agg mca outc=agg outf=aggf; tables a b c; weight n;"), 0) << fx.log();
    EXPECT_EQ(pgtest::compare_csv_files(fx.work_dir() + "/raw.csv", fx.work_dir() + "/agg.csv"), "");
    EXPECT_EQ(pgtest::compare_csv_files(fx.work_dir() + "/rawf.csv", fx.work_dir() + "/aggf.csv"), "");
    // The Burt table's diagonal holds each level's count over the raw rows.
    std::string burt = dmtest::file_text(fx.work_dir() + "/aggf.csv");
    std::string a1 = pgtest::rows("SELECT count(*) FROM big WHERE a = 'a1'")[0][0];
    EXPECT_NE(burt.find("OBSERVED,a1,a1," + a1 + ","), std::string::npos) << burt.substr(0, 400);
}

}  // namespace
