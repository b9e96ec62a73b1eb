// The OUTF= data set of whole procedure runs (a 2 x 3 table worked by
// hand), the same data sets in a SQLite library, and what a step that
// fails after opening its output data sets leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/outsets/outsets_support.h"

namespace {

// x: 6 2 4 / y: 2 6 4. n = 24, every expected count is 4, X^2 = 4.
const char kSmall[] = "k,a,b,c\nx,6,2,4\ny,2,6,4\n";

TEST(Outf, TwoByThreeTableByHand)
{
    dmtest::HostFixture fx;
    fx.write_work_file("t.csv", kSmall);
    ASSERT_EQ(fx.run_driver("dualmap data=t dimens=1 outf=of; var a b c; id k;"), 0) << fx.log();
    ostest::Csv of = ostest::read_csv(fx.work_dir() + "/of.csv");
    ASSERT_TRUE(of.ok) << fx.log();
    EXPECT_EQ(ostest::joined(of.header), "_TYPE_,Row,Column,Count,Percent");

    const double third = 1.0 / 3, sixth = 1.0 / 6;
    struct Block {
        const char *type;
        double cells[6];  // row by row
        double factor;    // Percent = Count x factor
    } blocks[] = {
        {"OBSERVED", {6, 2, 4, 2, 6, 4}, 100.0 / 24},
        {"EXPECTED", {4, 4, 4, 4, 4, 4}, 100.0 / 24},
        {"DEVIATION", {2, -2, 0, -2, 2, 0}, 100.0 / 24},
        {"CELLCHI2", {1, 1, 0, 1, 1, 0}, 100.0 / 4},
        {"RP", {0.5, sixth, third, sixth, 0.5, third}, 100.0},
        {"CP", {0.75, 0.25, 0.5, 0.25, 0.75, 0.5}, 100.0},
    };
    ASSERT_EQ(of.rows.size(), 36u);
    const char *rows[2] = {"x", "y"}, *cols[3] = {"a", "b", "c"};
    size_t rec = 0;
    for (const Block &b : blocks) {
        double percent = 0;
        for (int cell = 0; cell < 6; ++cell, ++rec) {
            SCOPED_TRACE(std::string(b.type) + " cell " + std::to_string(cell));
            EXPECT_EQ(of.text(rec, "_TYPE_"), b.type);
            EXPECT_EQ(of.text(rec, "Row"), rows[cell / 3]);
            EXPECT_EQ(of.text(rec, "Column"), cols[cell % 3]);
            EXPECT_NEAR(of.num(rec, "Count"), b.cells[cell], 1e-12);
            EXPECT_NEAR(of.num(rec, "Percent"), b.cells[cell] * b.factor, 1e-10);
            percent += of.num(rec, "Percent");
        }
        if (std::string(b.type) == "OBSERVED" || std::string(b.type) == "CELLCHI2") {
            EXPECT_NEAR(percent, 100.0, 1e-10) << b.type;
        }
    }
}

// Which tables are written, in order, for each form of input.
TEST(Outf, TablesWrittenPerInputForm)
{
    struct Case {
        const char *step;
        std::vector<std::pair<std::string, int>> runs;  // _TYPE_ and its number of records
        const char *rowvar;
        int code = 0;
    } cases[] = {
        // A supplementary row (negative weight) adds SUPOBS and SUPRP.
        {"dualmap data=smoking outf=of; var none light medium heavy; id staff; weight weight;",
         {{"OBSERVED", 20}, {"SUPOBS", 4}, {"EXPECTED", 20}, {"DEVIATION", 20}, {"CELLCHI2", 20},
          {"RP", 20}, {"SUPRP", 4}, {"CP", 20}},
         "Row"},
        // A supplementary column as well: SUPVAR and SUPCP.
        {"dualmap data=smoking dimens=2 outf=of; var none light medium heavy; id staff; weight weight; "
         "supplementary heavy;",
         {{"OBSERVED", 15}, {"SUPOBS", 3}, {"SUPVAR", 5}, {"EXPECTED", 15}, {"DEVIATION", 15},
          {"CELLCHI2", 15}, {"RP", 15}, {"SUPRP", 3}, {"CP", 15}, {"SUPCP", 5}},
         "Row"},
        // The rows of a Burt table are its columns: no row profiles.
        {"dualmap data=survey outf=of mca; tables region fruit;",
         {{"OBSERVED", 36}, {"EXPECTED", 36}, {"DEVIATION", 36}, {"CELLCHI2", 36}, {"CP", 36}}, "Row"},
        // Two row variables: the generic name.
        {"dualmap data=survey outf=of dimens=1; tables region fruit, size;",
         {{"OBSERVED", 12}, {"EXPECTED", 12}, {"DEVIATION", 12}, {"CELLCHI2", 12}, {"RP", 12}, {"CP", 12}},
         "Row"},
        // One row and one column variable: named after them.
        {"dualmap data=survey outf=of dimens=1; tables region, fruit;",
         {{"OBSERVED", 9}, {"EXPECTED", 9}, {"DEVIATION", 9}, {"CELLCHI2", 9}, {"RP", 9}, {"CP", 9}},
         "region"},
        // Rows and columns independent: the group stops before the cell
        // chi-squares (message 15); a failed step writes no data set, not
        // even the observed and expected cells it had reached.
        {"dualmap data=ind dimens=1 outf=of; var a b c; id k;", {}, "", 108},
    };
    std::string survey = "region,fruit,size\n";
    const char *region[3] = {"N", "S", "E"}, *fruit[3] = {"Apple", "Berry", "Cherry"};
    const int counts[3][3] = {{5, 1, 2}, {1, 4, 2}, {2, 2, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < counts[i][j]; ++k)
                survey += std::string(region[i]) + "," + fruit[j] + "," + ((i + j + k) % 2 ? "big" : "small") + "\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        dmtest::HostFixture fx;
        fx.write_work_file("smoking.csv", ostest::kSmoking);
        fx.write_work_file("survey.csv", survey);
        fx.write_work_file("ind.csv", "k,a,b,c\nx,1,2,3\ny,2,4,6\nz,3,6,9\n");
        int code = fx.run_driver(c.step);
        EXPECT_EQ(code, c.code) << fx.log();
        if (c.code > 4) {
            EXPECT_EQ(ostest::files_in(fx.work_dir()),
                      (std::vector<std::string>{"ind.csv", "smoking.csv", "survey.csv", "test.log"}));
            continue;
        }
        ostest::Csv of = ostest::read_csv(fx.work_dir() + "/of.csv");
        ASSERT_TRUE(of.ok) << fx.log();
        EXPECT_EQ(of.header.at(1), c.rowvar);
        std::vector<std::pair<std::string, int>> runs;
        for (const std::string &t : of.types()) {
            if (runs.empty() || runs.back().first != t)
                runs.push_back({t, 0});
            ++runs.back().second;
        }
        EXPECT_EQ(runs, c.runs);
    }
}

// A SQLite library gets the same values as a CSV file: numbers to the bit,
// missing values as NULL, texts without their padding.
TEST(OutputDataSets, SqliteHoldsTheSameValuesAsCsv)
{
    host::Settings settings = dmtest::test_settings();
    std::string db = settings.work_dir + "/out.db";
    settings.libraries["DB"] = db;
    dmtest::HostFixture fx(settings);
    fx.write_work_file("smoking.csv", ostest::kSmoking);
    const std::string tail = "; var none light medium heavy; id staff; weight weight;";
    ASSERT_EQ(fx.run_driver("dualmap data=smoking outc=oc outf=of" + tail), 0) << fx.log();
    ASSERT_EQ(fx.run_driver("dualmap data=smoking outc=db.oc outf=db.of" + tail), 0) << fx.log();
    for (const char *name : {"oc", "of"}) {
        SCOPED_TRACE(name);
        ostest::Csv csv = ostest::read_csv(fx.work_dir() + "/" + name + ".csv");
        auto rows = ostest::sqlite_rows(db, std::string("SELECT * FROM ") + name + " ORDER BY rowid");
        ASSERT_EQ(rows.size(), csv.rows.size());
        int missing = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), csv.header.size());
            for (size_t k = 0; k < rows[r].size(); ++k) {
                const std::string &cell = csv.rows[r][k];
                std::string want = cell;
                if (cell.empty()) {
                    want = "NULL";
                    ++missing;
                } else if (k >= 2 && csv.header[k] != "Column" && csv.header[k] != "staff") {
                    char buf[40];
                    std::snprintf(buf, sizeof buf, "%.17g", std::strtod(cell.c_str(), nullptr));
                    want = buf;
                }
                EXPECT_EQ(rows[r][k], want) << "record " << r << " " << csv.header[k];
            }
        }
        if (std::string(name) == "oc") {
            EXPECT_GT(missing, 0) << "the INERTIA and SUPOBS records carry missing values";
        }
    }
}

// Data whose second BY group holds a count that is not a number. Every
// variable is declared, so opening does not scan the records; read with
// NOTSORTED, so nothing reads ahead: the first group is analysed and
// written, the second ends the step with an error.
const char kBadSecondGroup[] =
    "g,staff,none,light,medium,heavy\n"
    "1,Senior managers,4,2,3,2\n"
    "1,Junior managers,4,3,7,4\n"
    "1,Senior employees,25,10,12,4\n"
    "1,Junior employees,18,24,33,13\n"
    "1,Secretaries,10,6,7,2\n"
    "2,Senior managers,4,2,3,2\n"
    "2,Junior managers,4,three,7,4\n"
    "2,Senior employees,25,10,12,4\n";
const char kBadSecondGroupSchema[] =
    R"({"variables": {"g": {"type": "numeric"}, "staff": {"type": "character", "length": 16},)"
    R"( "none": {"type": "numeric"}, "light": {"type": "numeric"}, "medium": {"type": "numeric"},)"
    R"( "heavy": {"type": "numeric"}}})";

TEST(OutputDataSets, FailedStepLeavesNoFileAndOldDataIntact)
{
    const std::string step = " outf=of; var none light medium heavy; id staff; by notsorted g;";
    {
        host::Settings settings = dmtest::test_settings();
        settings.debug_words = "dualmap=1";
        dmtest::HostFixture fx(settings);
        fx.write_work_file("u.csv", kBadSecondGroup);
        fx.write_work_file("u.schema.json", kBadSecondGroupSchema);
        fx.write_work_file("oc.csv", "old\n1\n");
        int code = fx.run_driver("dualmap data=u outc=oc" + step);
        EXPECT_GE(code, 1008) << fx.log();
        EXPECT_NE(fx.log().find("line 8, column 4 (light): 'three' is not a number"), std::string::npos) << fx.log();
        // the first group's records went to both data sets before the failure
        EXPECT_NE(fx.log().find("dmapo11"), std::string::npos) << fx.log();
        EXPECT_NE(fx.log().find("dmapot"), std::string::npos) << fx.log();
        EXPECT_EQ(ostest::slurp(fx.work_dir() + "/oc.csv"), "old\n1\n");
        // No of.csv, no schema, no temporary file.
        EXPECT_EQ(ostest::files_in(fx.work_dir()), (std::vector<std::string>{"oc.csv", "test.log", "test.lst", "u.csv", "u.schema.json"}));
    }
    {
        host::Settings settings = dmtest::test_settings();
        std::string db = settings.work_dir + "/out.db";
        settings.libraries["DB"] = db;
        dmtest::HostFixture fx(settings);
        fx.write_work_file("u.csv", kBadSecondGroup);
        fx.write_work_file("u.schema.json", kBadSecondGroupSchema);
        fx.write_work_file("smoking.csv", ostest::kSmoking);
        ASSERT_EQ(fx.run_driver("dualmap data=smoking outc=db.oc; var none light medium heavy; id staff;"), 0)
            << fx.log();
        auto before = ostest::sqlite_rows(db, "SELECT * FROM oc ORDER BY rowid");
        int code = fx.run_driver(
            "dualmap data=u outc=db.oc outf=db.of; var none light medium heavy; id staff; by notsorted g;");
        EXPECT_GE(code, 1008) << fx.log();
        EXPECT_EQ(ostest::sqlite_rows(db, "SELECT * FROM oc ORDER BY rowid"), before);
        EXPECT_EQ(ostest::sqlite_rows(db, "SELECT count(*) FROM of"),
                  (std::vector<std::vector<std::string>>{{"(no such table: of)"}}));
    }
}

}  // namespace
