// Output data sets written to PostgreSQL: the same values as in CSV, texts
// and numbers exact through COPY, tables replaced only by a step that ends
// well, and nothing left behind by one that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "host/data/postgres.h"
#include "host/data/values.h"
#include "tests/postgres/pg_server.h"

namespace {

using pgtest::rows;
using dmtest::kSmoking;
using pgtest::server;
using Rows = std::vector<std::vector<std::string>>;

// A count that is not a number in the second BY group; with every variable
// declared and NOTSORTED nothing reads ahead, so the first group is
// written before the second fails.
const char kBadSecondGroup[] =
    "g,staff,none,light,medium,heavy\n"
    "1,Senior managers,4,2,3,2\n"
    "1,Junior managers,4,3,7,4\n"
    "1,Senior employees,25,10,12,4\n"
    "2,Senior managers,4,2,3,2\n"
    "2,Junior managers,4,three,7,4\n";
const char kBadSecondGroupSchema[] =
    R"({"variables": {"g": {"type": "numeric"}, "staff": {"type": "character", "length": 16},)"
    R"( "none": {"type": "numeric"}, "light": {"type": "numeric"}, "medium": {"type": "numeric"},)"
    R"( "heavy": {"type": "numeric"}}})";

const std::string kStep = "; var none light medium heavy; id staff; weight weight;";

// A CSV file as its header and records, each a list of cells.
Rows csv_rows(const std::string &path)
{
    Rows out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        out.emplace_back(1);
        for (char c : line) {
            if (c == ',')
                out.back().emplace_back();
            else
                out.back().back() += c;
        }
    }
    return out;
}

// The table's column names, then its rows in the order written.
Rows table_rows(const std::string &table)
{
    Rows out(1);
    for (auto &r : rows("SELECT column_name FROM information_schema.columns WHERE table_schema = 'public' AND table_name = '" + table +
                        "' ORDER BY ordinal_position"))
        out[0].push_back(r[0]);
    for (auto &r : rows("SELECT * FROM " + table + " ORDER BY ctid"))
        out.push_back(r);
    return out;
}

Rows leftovers()
{
    return rows("SELECT tablename FROM pg_tables WHERE tablename LIKE 'dualmap_new%'");
}

TEST(PgWrite, OutputTablesHoldTheValuesOfCsv)
{
    REQUIRE_SERVER();
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    fx.write_work_file("smoking.csv", kSmoking);
    ASSERT_EQ(fx.run_driver("dualmap data=smoking outc=oc outf=of" + kStep), 0) << fx.log();
    ASSERT_EQ(fx.run_driver("dualmap data=smoking outc=pg.OC outf=pg.of" + kStep), 0) << fx.log();
    for (const char *name : {"oc", "of"}) {
        Rows csv = csv_rows(fx.work_dir() + "/" + name + ".csv");
        Rows db = table_rows(name);  // upper-case OC became oc, as unquoted names do
        ASSERT_EQ(db.size(), csv.size()) << name;
        ASSERT_GT(csv.size(), 5u);
        EXPECT_EQ(db[0], csv[0]);
        for (size_t r = 1; r < csv.size(); ++r) {
            ASSERT_EQ(db[r].size(), csv[r].size());
            for (size_t k = 0; k < csv[r].size(); ++k) {
                const std::string &want = csv[r][k], &got = db[r][k];
                char *end = nullptr;
                double x = std::strtod(want.c_str(), &end);
                if (want.empty())
                    EXPECT_EQ(got, "NULL") << name << " row " << r << " col " << k;
                else if (*end == 0)
                    EXPECT_EQ(std::strtod(got.c_str(), nullptr), x) << name << " row " << r << " col " << k;
                else
                    EXPECT_EQ(got, want) << name << " row " << r << " col " << k;
            }
        }
    }
    // The tables read back as data sets, and a later step replaces one.
    EXPECT_EQ(pgtest::groups(fx, "pg.oc", {}, false, "_TYPE_"), ":INERTIA,OBS,OBS,OBS,OBS,OBS,SUPOBS,VAR,VAR,VAR,VAR");
    ASSERT_EQ(fx.run_driver("dualmap data=smoking outc=pg.oc dimens=1" + kStep), 0) << fx.log();
    EXPECT_EQ(rows("SELECT count(*) FROM information_schema.columns WHERE table_name = 'oc' AND column_name = 'Dim2'"),
              (Rows{{"0"}}));
    EXPECT_EQ(leftovers(), Rows{});
    // schema= sends new tables to that schema.
    ASSERT_EQ(pgtest::sql("DROP SCHEMA IF EXISTS outs CASCADE; CREATE SCHEMA outs"), "");
    host::Settings s = pgtest::settings_with_pg();
    s.libraries["PGO"] = server().url("postgres", "?schema=outs");
    dmtest::HostFixture other(s);
    other.write_work_file("smoking.csv", kSmoking);
    ASSERT_EQ(other.run_driver("dualmap data=smoking outc=pgo.oc dimens=1" + kStep), 0) << other.log();
    EXPECT_EQ(rows("SELECT count(*) FROM outs.oc"), rows("SELECT count(*) FROM public.oc"));
}

// Texts that COPY must escape and numbers that must come back to the bit.
TEST(PgWrite, CopyKeepsTextsAndNumbersExact)
{
    REQUIRE_SERVER();
    struct Case {
        std::string text;
        double number;
    } cases[] = {
        {"tab\there", 0.1},         {"back\\slash", 1e300},       {"line\nbreak", -2.5e-310},
        {"cr\rhere", 123456789.125}, {"quote'\"s", 9007199254740993.0}, {"", host::missing_value()},
        {"\\N", -0.0},
    };
    {
        auto batch = std::make_shared<host::PgBatch>(server().url());
        host::PgTableWriter writer(batch, "PG.ODD", "odd");
        std::string error;
        ASSERT_TRUE(writer.start({{"t", false, 20}, {"x", true, 8}}, &error)) << error;
        for (const Case &c : cases)
            ASSERT_TRUE(writer.row({0, c.number}, {c.text, ""}, &error)) << error;
        ASSERT_TRUE(writer.finish(true, &error)) << error;
    }
    Rows db = rows("SELECT t FROM odd ORDER BY ctid");
    ASSERT_EQ(db.size(), std::size(cases));
    std::string numbers;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(db[i][0], cases[i].text.empty() ? "NULL" : cases[i].text);
        numbers += (i ? "," : ":") + host::shortest_number(cases[i].number);
    }
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    EXPECT_EQ(pgtest::groups(fx, "pg.odd", {}, false, "x"), numbers);
}

TEST(PgWrite, FailedStepLeavesNoTableAndOldOneIntact)
{
    REQUIRE_SERVER();
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    fx.write_work_file("smoking.csv", kSmoking);
    fx.write_work_file("u.csv", kBadSecondGroup);
    fx.write_work_file("u.schema.json", kBadSecondGroupSchema);
    ASSERT_EQ(fx.run_driver("dualmap data=smoking outc=pg.oc" + kStep), 0) << fx.log();
    Rows before = table_rows("oc");
    ASSERT_GT(before.size(), 5u);
    int code = fx.run_driver(
        "dualmap data=u outc=pg.oc outf=pg.fresh; var none light medium heavy; id staff; by notsorted g;");
    EXPECT_GE(code, 1008) << fx.log();
    EXPECT_NE(fx.log().find("line 6, column 4 (light): 'three' is not a number"), std::string::npos) << fx.log();
    EXPECT_EQ(table_rows("oc"), before);
    EXPECT_EQ(rows("SELECT to_regclass('fresh') IS NULL"), (Rows{{"t"}}));
    EXPECT_EQ(leftovers(), Rows{});
    // A later step reads and writes the same database.
    ASSERT_EQ(pgtest::load_csv("smoking", "staff text, none int, light int, medium int, heavy int, weight int",
                               kSmoking),
              "");
    EXPECT_EQ(fx.run_driver("dualmap data=pg.smoking outc=pg.fresh" + kStep), 0) << fx.log();
    EXPECT_EQ(table_rows("fresh"), before);
}

}  // namespace
