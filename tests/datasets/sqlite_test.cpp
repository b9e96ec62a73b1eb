// SQLite libraries: tables and views as data sets, the same observations
// as from CSV, and names that must reach SQL only as quoted identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/data/reader.h"
#include "host/data/sqlite.h"
#include "tests/datasets/groups_support.h"
#include "tests/support/sqlite_file.h"

namespace {

using dmtest::run_sql;
using dstest::by_list;
using dstest::read_groups;

// Settings name two libraries: DB, the database file built here, and ODD, a path that only
// LibraryRecognisedByItsHeader fills by renaming the database to it. The constructor runs the SQL
// before it builds the HostFixture from these settings, so every table and view exists when the
// host starts.
struct SqliteFixture {
    host::Settings settings = dmtest::test_settings();
    std::string db;
    std::unique_ptr<dmtest::HostFixture> fx;

    explicit SqliteFixture(const std::string &sql)
    {
        db = settings.work_dir + "/lib.sqlite";
        settings.libraries["DB"] = db;
        settings.libraries["ODD"] = settings.work_dir + "/store.data";  // SQLite by its header only
        run_sql(db, sql);
        fx = std::make_unique<dmtest::HostFixture>(settings);
    }
};

// Already in order by sex. The NULL age on the fourth row must read as a missing number, the NULL
// note as an empty text, and note has no declared type.
const char *kPeople =
    "CREATE TABLE g (sex VARCHAR(1), age INTEGER, id DOUBLE, note);"
    "INSERT INTO g VALUES ('F', 30, 1, 'a'), ('F', 31, 2, NULL), ('M', 25, 3, 'ccc'), ('M', NULL, 4, 'd'),"
    " ('M', 27, 5, 'e');";
// The same five rows as kPeople, with empty cells where the table has NULL.
const char *kPeopleCsv = "sex,age,id,note\nF,30,1,a\nF,31,2,\nM,25,3,ccc\nM,,4,d\nM,27,5,e\n";

TEST(Sqlite, SameObservationsAsCsv)
{
    SqliteFixture s(kPeople);
    dmtest::HostFixture &fx = *s.fx;
    fx.write_work_file("g.csv", kPeopleCsv);
    auto by_csv = by_list(fx, "g", {"sex"});
    // The library and table are named in lower case here and in upper case below, so the test
    // expects these names to ignore case.
    auto by_db = by_list(fx, "db.g", {"sex"});
    for (const char *var : {"id", "age", "sex", "note"}) {
        dstest::Outcome csv = read_groups(fx, "g", &by_csv, var);
        dstest::Outcome db = read_groups(fx, "DB.G", &by_db, var);
        EXPECT_EQ(csv.code, 0) << fx.log();
        EXPECT_EQ(db.code, 0) << fx.log();
        EXPECT_EQ(db.groups, csv.groups) << var;
    }
    // A worked case: the M group reads 25, missing (the NULL age, shown as '.'), then 27.
    EXPECT_EQ(read_groups(fx, "db.g", &by_db, "age").groups, "sex=F:30,31|sex=M:25,.,27");
}

TEST(Sqlite, TypesFromDeclarationsAndValues)
{
    // Lengths follow the values, not the declarations: a is VARCHAR(10) but its longest value 'xy'
    // gives 2. c and d have no declared type: c holds only numbers (1, 2.5) and is numeric; d
    // holds 'word' and 3 and is text of length 4. f is CLOB with 'long text', giving 9.
    SqliteFixture s("CREATE TABLE t (a VARCHAR(10), b DOUBLE, c, d, e NUMERIC, f CLOB);"
                    "INSERT INTO t VALUES ('xy', 1.5, 1, 'word', 2, 'long text'), (NULL, NULL, 2.5, 3, NULL, NULL);"
                    "CREATE VIEW v AS SELECT a, b * 2 AS twice FROM t;");
    std::string error;
    host::DataSet *t = s.fx->session().data().open_input("db.T", false, &error);
    ASSERT_NE(t, nullptr) << error;
    // The table keeps the name stored in the database ("t"), not the case it was asked by.
    EXPECT_EQ(t->table, "t");
    struct Want {
        bool numeric;
        int length;
    } want[] = {{false, 2}, {true, 8}, {true, 8}, {false, 4}, {true, 8}, {false, 9}};
    ASSERT_EQ(t->vars.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(t->vars[k].numeric, want[k].numeric) << t->vars[k].name;
        EXPECT_EQ(t->vars[k].length, want[k].length) << t->vars[k].name;
    }
    host::DataSet *v = s.fx->session().data().open_input("db.v", false, &error);
    ASSERT_NE(v, nullptr) << error;
    ASSERT_EQ(v->vars.size(), 2u);
    EXPECT_TRUE(v->vars[1].numeric);
    // In the view, twice is b * 2: the first row gives 1.5 * 2 = 3, and the second, whose a and b
    // are NULL, gives an empty text and a missing number. A third read returns 0 with a null row
    // at the end of the group.
    host::DataReader *reader = host::reader_of(*v, &error);
    ASSERT_NE(reader, nullptr) << error;
    ASSERT_EQ(reader->next_group(&error), 1) << error;
    const host::Row *row = nullptr;
    ASSERT_EQ(reader->read(&row, &error), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text[0], "xy");
    EXPECT_EQ(row->num[1], 3.0);
    ASSERT_EQ(reader->read(&row, &error), 0);
    EXPECT_EQ(row->text[0], "");
    EXPECT_EQ(host::missing_kind(row->num[1]), '.');
    ASSERT_EQ(reader->read(&row, &error), 0);
    EXPECT_EQ(row, nullptr);

    EXPECT_EQ(s.fx->session().data().open_input("db.nothere", false, &error), nullptr);
    EXPECT_NE(error.find("has no table or view named nothere"), std::string::npos) << error;
}

TEST(Sqlite, NamesWithQuotesStayIdentifiers)
{
    // Table and column names hold doubled quotes, a blank and an apostrophe. One table name would
    // drop table g if it reached SQL unquoted.
    SqliteFixture s("CREATE TABLE g (x INTEGER);"
                    "INSERT INTO g VALUES (1);"
                    "CREATE TABLE \"we\"\"ird\" (\"a\"\"b\" TEXT, \"x y\" INTEGER, \"it's\" TEXT);"
                    "INSERT INTO \"we\"\"ird\" VALUES ('p', 1, 'q'), ('p', 2, 'r'), ('s', 3, 't');"
                    "CREATE TABLE \"t\"\"; DROP TABLE g; --\" (v INTEGER);"
                    "INSERT INTO \"t\"\"; DROP TABLE g; --\" VALUES (7);");
    dmtest::HostFixture &fx = *s.fx;
    // The inner quote is doubled and the whole name is wrapped in double quotes.
    EXPECT_EQ(host::quote_identifier("a\"b"), "\"a\"\"b\"");
    auto by = by_list(fx, "db.WE\"IRD", {"a\"b"});
    dstest::Outcome out = read_groups(fx, "db.we\"ird", &by, "x y");
    EXPECT_EQ(out.code, 0) << fx.log();
    EXPECT_EQ(out.groups, "'a\"b'n=p:1,2|'a\"b'n=s:3");
    EXPECT_EQ(read_groups(fx, "db.we\"ird", nullptr, "it's").groups, ":q,r,t");
    EXPECT_EQ(read_groups(fx, "db.t\"; DROP TABLE g; --", nullptr, "v").groups, ":7");
    // Reading g after the table with the DROP in its name shows that the name was never run as
    // SQL.
    EXPECT_EQ(read_groups(fx, "db.g", nullptr, "x").groups, ":1") << "table g is still there";
}

TEST(Sqlite, LibraryRecognisedByItsHeader)
{
    SqliteFixture s("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (5);");
    // The database file is moved to the path ODD names, whose extension says nothing of SQLite.
    std::rename(s.db.c_str(), (s.settings.work_dir + "/store.data").c_str());
    EXPECT_EQ(read_groups(*s.fx, "odd.t", nullptr, "x").groups, ":5") << s.fx->log();
}

// The values of the second variable of data set name (BY its first) as
// read when going back to group starts in every pattern the procedure
// could use: after a full pass, after a partial one, twice in a row, and
// not at all.
std::string rewinding_trace(dmtest::HostFixture &fx, const std::string &name)
{
    // Worked trace for the rows of rewinding_rows: group k=1 (ids 1, 2) is pattern 0, one full
    // pass, giving "1 2 | ". Group k=2 (ids 3 to 5) is pattern 1: a first pass of one row, then a
    // full one, giving "3 3 4 5 | ". Group k=3 is pattern 2, three full passes. Group k=4 (id 10)
    // is pattern 3 and reads nothing, giving "| ".
    auto by = by_list(fx, name, {"k"});
    std::string error, out;
    host::DataSet *ds = fx.session().data().open_input(name, false, &error);
    EXPECT_NE(ds, nullptr) << error;
    if (!ds)
        return out;
    ds->by = &by;
    host::DataReader *reader = host::reader_of(*ds, &error);
    int group = 0;
    while (reader && reader->next_group(&error) == 1) {
        const host::Row *row = nullptr;
        int pattern = group++ % 4;
        int passes = pattern == 3 ? 0 : pattern + 1;
        for (int p = 0; p < passes; ++p) {
            int limit = pattern == 1 && p == 0 ? 1 : 1000;
            for (int n = 0; n < limit && reader->read(&row, &error) == 0 && row; ++n)
                out += std::to_string(static_cast<int>(row->num[1])) + " ";
            EXPECT_TRUE(reader->rewind_group(&error)) << error;
        }
        // This row is read but not recorded. next_group must still reach the next group, whether
        // the group was read in part, in full or not at all.
        reader->read(&row, &error);
        out += "| ";
    }
    // The step ends before returning. Any error is appended, so a failure also shows up as a trace
    // that does not match.
    fx.session().data().end_step();
    return out + error;
}

// Rows of r: k from 1 to 20, each k on 1 to 4 rows, ids counting up.
std::vector<std::pair<int, int>> rewinding_rows()
{
    // Each k has k % 4 + 1 rows (k=1: 2, k=2: 3, k=3: 4, k=4: 1), which makes 50 rows in all, with
    // ids 1 to 50 in order.
    std::vector<std::pair<int, int>> rows;
    for (int k = 1; k <= 20; ++k)
        for (int j = 0; j < k % 4 + 1; ++j)
            rows.emplace_back(k, static_cast<int>(rows.size()) + 1);
    return rows;
}

std::string rows_sql(const std::string &table, const std::vector<std::pair<int, int>> &rows)
{
    // The table name goes into the SQL unquoted, so callers pass plain names only.
    std::string sql = "CREATE TABLE " + table + " (k INTEGER, id INTEGER);";
    for (auto &r : rows)
        sql += "INSERT INTO " + table + " VALUES (" + std::to_string(r.first) + ", " + std::to_string(r.second) + ");";
    return sql;
}

std::string rows_csv(const std::vector<std::pair<int, int>> &rows)
{
    std::string csv = "k,id\n";
    for (auto &r : rows)
        csv += std::to_string(r.first) + "," + std::to_string(r.second) + "\n";
    return csv;
}

TEST(Sqlite, RewindingGroupsMatchesCsv)
{
    std::vector<std::pair<int, int>> rows = rewinding_rows();
    SqliteFixture s(rows_sql("r", rows));
    s.fx->write_work_file("r.csv", rows_csv(rows));
    std::string from_csv = rewinding_trace(*s.fx, "r");
    EXPECT_EQ(rewinding_trace(*s.fx, "db.r"), from_csv);
    // Matches the worked trace at rewinding_trace for the first five groups.
    const std::string start = "1 2 | 3 3 4 5 | 6 7 8 9 6 7 8 9 6 7 8 9 | | 11 12 | ";
    EXPECT_EQ(from_csv.substr(0, start.size()), start);
}

// Shuffled rows read in BY order go back to group starts as stored sorted
// rows do; ties keep their stored order, so the reference is the shuffled
// rows sorted stably by k.
TEST(Sqlite, RewindingShuffledGroupsMatchesSortedCsv)
{
    std::vector<std::pair<int, int>> shuffled = rewinding_rows();
    // A fixed seed keeps the shuffle the same on every run. The ASSERT_NE below makes sure that it
    // did reorder the rows.
    std::mt19937 rng(14);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<std::pair<int, int>> sorted = shuffled;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.first < b.first; });
    ASSERT_NE(sorted, shuffled);
    SqliteFixture s(rows_sql("s", shuffled));
    s.fx->write_work_file("r.csv", rows_csv(sorted));
    s.fx->write_work_file("s.csv", rows_csv(shuffled));
    std::string from_sorted = rewinding_trace(*s.fx, "r");
    EXPECT_EQ(rewinding_trace(*s.fx, "s"), from_sorted);
    EXPECT_EQ(rewinding_trace(*s.fx, "db.s"), from_sorted);
    // One '|' per group, one group for each of the 20 values of k.
    EXPECT_EQ(std::count(from_sorted.begin(), from_sorted.end(), '|'), 20) << from_sorted;
}

// Rows stored out of BY order are read again through ORDER BY, in the order
// the reader checks: missing values first (last when DESCENDING), also a
// special missing value stored as text; texts bytewise without trailing
// blanks, NULL as empty; ties in stored order. A view has no stored order
// to keep, so it has no ties here.
TEST(Sqlite, UnsortedTablesAreReadInByOrder)
{
    // k holds a NULL, a special missing value stored as the text '.A' and a negative number. s
    // holds 'B', 'b ' with a trailing blank, '' and NULL. The view leaves out id 9, the tie of id
    // 1. Table ok is already in order by k.
    SqliteFixture s("CREATE TABLE u (k REAL, s VARCHAR(4), id INTEGER);"
                    "INSERT INTO u VALUES (2, 'b', 1), (NULL, 'a', 2), (1, 'B', 3), (2, 'a', 4), (1, 'b', 5),"
                    " (3, NULL, 6), ('.A', 'b ', 7), (-1.5, '', 8), (2, 'b', 9);"
                    "CREATE VIEW w AS SELECT k, s, id FROM u WHERE id <> 9;"
                    "CREATE TABLE ok (k INTEGER, id INTEGER); INSERT INTO ok VALUES (1, 2), (1, 1), (2, 3);");
    dmtest::HostFixture &fx = *s.fx;
    struct Case {
        const char *name;
        std::vector<std::string> by;
        bool notsorted;
        const char *groups;
    } cases[] = {
        {"db.u", {"k", "s"}, false,
         "k=. s=a:2|k=.A s=b:7|k=-1.5 s=:8|k=1 s=B:3|k=1 s=b:5|k=2 s=a:4|k=2 s=b:1,9|k=3 s=:6"},
        {"db.u", {"-k", "s"}, false,
         "k=3 s=:6|k=2 s=a:4|k=2 s=b:1,9|k=1 s=B:3|k=1 s=b:5|k=-1.5 s=:8|k=.A s=b:7|k=. s=a:2"},
        {"db.u", {"s", "-k"}, false,
         "s= k=3:6|s= k=-1.5:8|s=B k=1:3|s=a k=2:4|s=a k=.:2|s=b k=2:1,9|s=b k=1:5|s=b k=.A:7"},
        {"db.u", {"k"}, true, "k=2:1|k=.:2|k=1:3|k=2:4|k=1:5|k=3:6|k=.A:7|k=-1.5:8|k=2:9"},
        {"db.w", {"k", "s"}, false,
         "k=. s=a:2|k=.A s=b:7|k=-1.5 s=:8|k=1 s=B:3|k=1 s=b:5|k=2 s=a:4|k=2 s=b:1|k=3 s=:6"},
        {"db.ok", {"k"}, false, "k=1:2,1|k=2:3"},
    };
    for (const Case &c : cases) {
        // The NOTE search below starts at this length, so it only sees what this case logs.
        std::string before = fx.log();
        auto by = by_list(fx, c.name, c.by, c.notsorted);
        dstest::Outcome out = read_groups(fx, c.name, &by, "id");
        EXPECT_EQ(out.code, 0) << fx.log();
        EXPECT_EQ(out.groups, c.groups) << c.name;
        bool noted = fx.log().find("NOTE: The observations of data set " + std::string(c.name) + " are read sorted by",
                                   before.size()) != std::string::npos;
        // Only the cases that needed reordering log the NOTE: NOTSORTED reads groups in stored
        // order, and db.ok is already in BY order.
        EXPECT_EQ(noted, !c.notsorted && std::string(c.name) != "db.ok") << c.name << "\n" << fx.log();
    }
}

}  // namespace
