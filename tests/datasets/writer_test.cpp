// Output data sets through write lists: what is written, and that a failed
// step leaves no partial data set and an existing one intact.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/data/reader.h"
#include "module/host_abi.h"
#include "tests/datasets/groups_support.h"

namespace {

// Reads the whole file in binary mode, so line endings and quotes are compared byte for byte.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sorts the names so comparisons do not depend on the order the directory yields them.
std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> out;
    for (auto &e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs sql and joins the columns with commas and the rows with newlines, writing NULL for a null
// column. Open and prepare errors come back as text in parentheses, so tests can compare them like
// rows.
std::string table_text(const std::string &db_path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    std::string out;
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK)
        return "(cannot open)";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out = std::string("(") + sqlite3_errmsg(db) + ")";
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char *t = sqlite3_column_text(st, c);
                out += (c ? "," : "") + (t ? std::string(reinterpret_cast<const char *>(t)) : std::string("NULL"));
            }
            out += "\n";
        }
    }
    // Finalizing runs even when prepare failed, where st is null; sqlite3_finalize accepts a null
    // statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Writes two observations per BY group of WORK.g into `target`, then ends
// the step with end_code.
int write_step(dmtest::HostFixture &fx, const std::string &target, const host::parser::ByList *by, int end_code,
               bool name_twice = false)
{
    return fx.run_step([&] {
        std::string error;
        host::DataSet *in = fx.session().data().open_input("g", false, &error);
        host::DataSet *out = fx.session().data().open_output(target, false, &error);
        ASSERT_TRUE(in && out) << error;
        in->by = by;
        char type[8];
        double value = 0;
        char name[6];
        void *list = nullptr;
        ASSERT_EQ(host_writelist_create(out, 4, 32, &list), 0);
        ASSERT_EQ(host_writelist_by(list, in, by, 1, 0), 0);
        host_vardesc d;
        // Each descriptor is cleared before use, so fields such as the label "The value" do not
        // carry over to the next variable.
        host_var_descriptor_clear(&d);
        d.type = HOST_VAR_CHARACTER;
        d.length = 8;
        d.name = "_TYPE_";
        // The list reads values from these buffers on each put, so they must stay alive for the
        // whole step.
        ASSERT_EQ(host_writelist_add(list, &d, 0, type, 0, 0, 0), 0);
        host_var_descriptor_clear(&d);
        d.type = HOST_VAR_NUMERIC;
        d.length = 8;
        d.name = "Value";
        d.label = "The value";
        ASSERT_EQ(host_writelist_add(list, &d, 0, &value, 0, 0, 0), 0);
        host_var_descriptor_clear(&d);
        d.type = HOST_VAR_CHARACTER;
        d.length = 6;
        d.name = "Name";
        ASSERT_EQ(host_writelist_add(list, &d, 0, name, 0, 0, 0), 0);
        // The second add uses "NAME" after "Name". The test expects it refused, so names match
        // regardless of case.
        if (name_twice) {
            d.name = "NAME";
            EXPECT_NE(host_writelist_add(list, &d, 0, name, 0, 0, 0), 0) << "a name used twice";
        }
        // All variables are added before ready; the puts come after it.
        ASSERT_EQ(host_writelist_ready(list), 0);
        int group = 0;
        // Each BY group's input records are read through to the end before the group's two
        // observations are written.
        while (host_next_by_group(in) > 0) {
            const void *record = nullptr;
            while (host_read_next(in, &record) == 0 && record) {
            }
            ++group;
            struct Obs {
                const char *type;
                double value;
                const char *name;
            } obs[] = {{"OBS     ", group == 1 ? 0.1 + 0.2 : 1e102, "a,\"b\" "},
                       {"INERTIA ", group == 1 ? host::missing_value() : host::missing_code('A'), "      "}};
            for (const Obs &o : obs) {
                // Fixed-width copies with no terminator, matching the declared lengths of 8 and 6.
                std::memcpy(type, o.type, 8);
                value = o.value;
                std::memcpy(name, o.name, 6);
                ASSERT_EQ(host_writelist_put(list, 0), 0);
                ASSERT_EQ(host_read_status(host_data_output(out), 4), 0);
            }
        }
        // The end code decides the step's outcome: 0 and 4 keep the output, while 2000 and 1008
        // discard it.
        host_end_procedure(end_code, 0);
    });
}

TEST(Writer, CsvWithSchemaReplacesTheTargetOnSuccess)
{
    dmtest::HostFixture fx;
    fx.write_work_file("g.csv", "sex,id\nF,1\nM,2\n");
    auto by = dstest::by_list(fx, "g", {"sex"});
    fx.write_work_file("o.csv", "old\n1\n");
    ASSERT_EQ(write_step(fx, "o", &by, 4), 4) << fx.log();
    // The BY variable comes first. Trailing blanks are dropped and quotes doubled. The standard
    // missing value is written empty, code A as ".A", and 0.1 + 0.2 in its shortest exact text.
    EXPECT_EQ(slurp(fx.work_dir() + "/o.csv"),
              "sex,_TYPE_,Value,Name\n"
              "F,OBS,0.30000000000000004,\"a,\"\"b\"\"\"\n"
              "F,INERTIA,,\n"
              "M,OBS,1e+102,\"a,\"\"b\"\"\"\n"
              "M,INERTIA,.A,\n");
    EXPECT_EQ(fx.session().data().last_written(), "o");
    EXPECT_NE(fx.log().find("NOTE: The data set o has 4 observations and 4 variables."), std::string::npos)
        << fx.log();
    // A schema file is written beside the CSV, and the old o.csv is replaced rather than kept
    // beside the new one.
    EXPECT_EQ(files_in(fx.work_dir()),
              (std::vector<std::string>{"g.csv", "o.csv", "o.schema.json", "test.log"}));

    // Read back: the schema keeps the types and lengths, the numbers their bits.
    std::string error;
    host::DataSet *ds = fx.session().data().open_input("o", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    ASSERT_EQ(ds->vars.size(), 4u);
    EXPECT_EQ(ds->vars[1].length, 8);
    // Without the schema, "OBS" would not be known as a character variable of length 8.
    EXPECT_FALSE(ds->vars[1].numeric);
    EXPECT_EQ(ds->vars[2].label, "The value");
    EXPECT_EQ(ds->vars[3].length, 6);
    host::DataReader *reader = host::reader_of(*ds, &error);
    ASSERT_NE(reader, nullptr) << error;
    ASSERT_EQ(reader->next_group(&error), 1);
    const host::Row *row = nullptr;
    ASSERT_EQ(reader->read(&row, &error), 0);
    // Exact equality shows the written text read back to the same double.
    EXPECT_EQ(row->num[2], 0.1 + 0.2);
    EXPECT_EQ(row->text[3], "a,\"b\"");
    ASSERT_EQ(reader->read(&row, &error), 0);
    EXPECT_EQ(host::missing_kind(row->num[2]), '.');
    fx.session().data().end_step();
}

TEST(Writer, FailedStepLeavesNoPartialData)
{
    dmtest::HostFixture fx;
    fx.write_work_file("g.csv", "sex,id\nF,1\nM,2\n");
    auto by = dstest::by_list(fx, "g", {"sex"});
    fx.write_work_file("o.csv", "old\n1\n");
    // End code 2000 fails the step, so the earlier o.csv keeps its old content.
    EXPECT_EQ(write_step(fx, "o", &by, 2000), 2000);
    EXPECT_EQ(slurp(fx.work_dir() + "/o.csv"), "old\n1\n");
    EXPECT_EQ(write_step(fx, "fresh", &by, 1008), 1008);
    // No file for "fresh" appears after its failed step.
    EXPECT_EQ(files_in(fx.work_dir()), (std::vector<std::string>{"g.csv", "o.csv", "test.log"}));
    EXPECT_EQ(fx.session().data().last_written(), "");

    // A bad value in the second group ends the step from inside the group
    // loop (everything declared and NOTSORTED, so nothing reads ahead).
    fx.write_work_file("g.csv", "sex,id\nF,1\nM,x\n");
    // The schema declares id numeric, so the 'x' in the second data row cannot be read.
    fx.write_work_file("g.schema.json",
                       R"({"variables": {"sex": {"type": "character", "length": 1}, "id": {"type": "numeric"}}})");
    auto as_stored = dstest::by_list(fx, "g", {"sex"}, true);
    // The procedure ends with code 0, yet the read error makes the step fail with 2000.
    EXPECT_EQ(write_step(fx, "o", &as_stored, 0), 2000);
    EXPECT_NE(fx.log().find("line 3, column 2 (id): 'x' is not a number"), std::string::npos) << fx.log();
    EXPECT_EQ(slurp(fx.work_dir() + "/o.csv"), "old\n1\n");
}

// A name the procedure gives twice is refused with an error, and the
// error fails the step even though the procedure ends it with code 0.
TEST(Writer, ANameGivenTwiceFailsTheStepAndWritesNothing)
{
    dmtest::HostFixture fx;
    fx.write_work_file("g.csv", "sex,id\nF,1\nM,2\n");
    auto by = dstest::by_list(fx, "g", {"sex"});
    fx.write_work_file("o.csv", "old\n1\n");
    // The refused duplicate name turns the procedure's code 0 into 1012.
    EXPECT_EQ(write_step(fx, "o", &by, 0, true), 1012) << fx.log();
    EXPECT_NE(fx.log().find("ERROR: data set o: variable NAME is defined twice"), std::string::npos) << fx.log();
    EXPECT_EQ(slurp(fx.work_dir() + "/o.csv"), "old\n1\n");
}

TEST(Writer, SqliteTableInOneTransaction)
{
    host::Settings settings = dmtest::test_settings();
    std::string db = settings.work_dir + "/out.db";
    // Library DB maps to a database file, so "db.res" writes table res in it.
    settings.libraries["DB"] = db;
    dmtest::HostFixture fx(settings);
    fx.write_work_file("g.csv", "sex,id\nF,1\nM,2\n");
    auto by = dstest::by_list(fx, "g", {"sex"});
    ASSERT_EQ(write_step(fx, "db.res", &by, 0), 0) << fx.log();
    const char *all = "SELECT sex, _TYPE_, Value, Name, typeof(Value) FROM res ORDER BY rowid";
    // table_text does not quote, so the comma inside Name shows up raw. Both missing values are
    // stored as SQL NULL, and blank names as NULL too.
    EXPECT_EQ(table_text(db, all), "F,OBS,0.3,a,\"b\",real\n"
                                   "F,INERTIA,NULL,NULL,null\n"
                                   "M,OBS,1.0e+102,a,\"b\",real\n"
                                   "M,INERTIA,NULL,NULL,null\n");
    // The SQL comparison shows the stored value is exactly 0.1 + 0.2, though its text reads 0.3.
    EXPECT_EQ(table_text(db, "SELECT Value = 0.1 + 0.2 FROM res LIMIT 1"), "1\n");
    // A failed step rolls back: the table written before is intact.
    EXPECT_EQ(write_step(fx, "db.res", &by, 2000), 2000);
    // The failed rewrite left the four rows written before.
    EXPECT_EQ(table_text(db, "SELECT count(*) FROM res"), "4\n");
    EXPECT_EQ(write_step(fx, "db.other", &by, 2000), 2000);
    // A failed step that would create a new table leaves no table behind.
    EXPECT_EQ(table_text(db, "SELECT count(*) FROM other"), "(no such table: other)");
}

}  // namespace
