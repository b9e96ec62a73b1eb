// PostgreSQL libraries read through the data layer: the dictionary from
// the column types, values and NULLs, names with quotes, BY groups in the
// order the server sorts them, and going back to group starts across the
// cursor's batches.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/data/postgres.h"
#include "host/data/reader.h"
#include "host/parser/by_list.h"
#include "tests/postgres/pg_server.h"

namespace {

using pgtest::groups;
using pgtest::server;
using pgtest::sql;

// In a UTF-8 database a declared length counts characters, not bytes, so
// the longest value decides; in a one-byte encoding the declaration does.
TEST(PgRead, DictionaryFromColumnTypes)
{
    REQUIRE_SERVER();
    ASSERT_EQ(sql("CREATE DATABASE latin ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'"), "");
    const char *table =
        "CREATE TABLE people (id int4, score float8, amount numeric(10,2), ok bool, name text, code varchar(5),"
        " grade char(3), big int8, born date, small int2, ratio float4);"
        "INSERT INTO people VALUES (1, 2.5, 12.50, true, 'Ann', 'ab', 'x', 9007199254740993, '2020-01-31', 7, 0.5),"
        " (2, NULL, NULL, false, NULL, 'abcd', NULL, NULL, NULL, NULL, NULL),"
        " (3, -1e300, 0.01, NULL, 'Bartholomew', NULL, 'yz', -5, '1999-12-31', -32768, 1e30);";
    ASSERT_EQ(sql(table), "");
    std::string latin = "postgresql://postgres@127.0.0.1:" + std::to_string(server().port) + "/latin";
    {
        // The other database is filled over a connection of its own.
        host::PgConn c;
        std::string error;
        ASSERT_TRUE(c.open(latin, &error)) << error;
        ASSERT_TRUE(c.exec(table, &error)) << error;
    }
    struct Want {
        const char *name;
        bool numeric;
        int utf8_length, latin_length;
        const char *values;
    } want[] = {
        {"id", true, 8, 8, ":1,2,3"},
        {"score", true, 8, 8, ":2.5,.,-1e+300"},
        {"amount", true, 8, 8, ":12.5,.,0.01"},
        {"ok", true, 8, 8, ":1,0,."},
        {"name", false, 11, 11, ":Ann,,Bartholomew"},
        {"code", false, 4, 5, ":ab,abcd,"},
        {"grade", false, 2, 3, ":x,,yz"},
        {"big", true, 8, 8, ":9007199254740992,.,-5"},
        {"born", false, 10, 10, ":2020-01-31,,1999-12-31"},
        {"small", true, 8, 8, ":7,.,-32768"},
        {"ratio", true, 8, 8, ":0.5,.,1.0000000150474662e+30"},
    };
    for (const char *lib : {"PG", "PGL"}) {
        host::Settings s = pgtest::settings_with_pg();
        s.libraries["PGL"] = latin;
        dmtest::HostFixture fx(s);
        std::string error;
        host::DataSet *ds = fx.session().data().open_input(std::string(lib) + ".People", false, &error);
        ASSERT_NE(ds, nullptr) << error;
        EXPECT_EQ(ds->schema, "public");
        EXPECT_EQ(ds->table, "people");
        ASSERT_EQ(ds->vars.size(), std::size(want));
        for (size_t k = 0; k < std::size(want); ++k) {
            const host::Variable &v = ds->vars[k];
            EXPECT_EQ(v.name, want[k].name);
            EXPECT_EQ(v.numeric, want[k].numeric) << lib << " " << v.name;
            EXPECT_EQ(v.length, std::string(lib) == "PG" ? want[k].utf8_length : want[k].latin_length)
                << lib << " " << v.name;
        }
        fx.session().data().end_step();
        for (const Want &w : want) {
            // Rows come in the stored order: id 1, 2, 3.
            EXPECT_EQ(groups(fx, std::string(lib) + ".people", {}, false, w.name), w.values) << lib << " " << w.name;
        }
    }
}

TEST(PgRead, NamesWithQuotesStayIdentifiers)
{
    REQUIRE_SERVER();
    ASSERT_EQ(sql("CREATE TABLE g (x int);"
                  "INSERT INTO g VALUES (1);"
                  "CREATE TABLE \"we\"\"ird\" (\"a\"\"b\" text, \"x y\" int, \"it's\" text);"
                  "INSERT INTO \"we\"\"ird\" VALUES ('s', 3, 't'), ('p', 1, 'q'), ('p', 2, 'r');"
                  "CREATE TABLE \"t\"\"; DROP TABLE g; --\" (v int);"
                  "INSERT INTO \"t\"\"; DROP TABLE g; --\" VALUES (7);"
                  "CREATE TABLE \"Mixed\" (v int); INSERT INTO \"Mixed\" VALUES (1);"
                  "CREATE TABLE \"mixed\" (v int); INSERT INTO \"mixed\" VALUES (2);"
                  "CREATE SCHEMA other; CREATE TABLE other.g (x int); INSERT INTO other.g VALUES (42);"),
              "");
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    EXPECT_EQ(groups(fx, "pg.WE\"IRD", {"a\"b"}, false, "x y"), "'a\"b'n=p:1,2|'a\"b'n=s:3");
    EXPECT_EQ(groups(fx, "pg.we\"ird", {}, false, "it's"), ":t,q,r");
    EXPECT_EQ(groups(fx, "pg.t\"; DROP TABLE g; --", {}, false, "v"), ":7");
    EXPECT_EQ(groups(fx, "pg.g", {}, false, "x"), ":1") << "table g is still there";
    // An exact match wins over one without regard to case.
    EXPECT_EQ(groups(fx, "pg.Mixed", {}, false, "v"), ":1");
    EXPECT_EQ(groups(fx, "pg.mixed", {}, false, "v"), ":2");
    EXPECT_EQ(groups(fx, "pg.MIXED", {}, false, "v"), ":1");
    // schema= chooses the schema and does not reach libpq; so does the
    // search path given as a server option.
    host::Settings s = pgtest::settings_with_pg();
    s.libraries["OTH"] = server().url("postgres", "?schema=other");
    s.libraries["OPT"] = server().url("postgres", "?options=-csearch_path%3Dother");
    dmtest::HostFixture other(s);
    EXPECT_EQ(groups(other, "oth.g", {}, false, "x"), ":42");
    EXPECT_EQ(groups(other, "opt.g", {}, false, "x"), ":42");
    EXPECT_EQ(groups(other, "pg.g", {}, false, "x"), ":1");
}

// Rows go in unsorted; the server sorts them for the BY variables the way
// the reader compares them: missing values first (last when DESCENDING),
// texts bytewise without trailing blanks, ties in stored order. NOTSORTED
// keeps the stored order.
TEST(PgRead, ServerSortsByGroups)
{
    REQUIRE_SERVER();
    ASSERT_EQ(sql("CREATE TABLE u (k int, s varchar(4), id int);"
                  "INSERT INTO u VALUES (2, 'b', 1), (NULL, 'a', 2), (1, 'B', 3), (2, 'a', 4), (1, 'b', 5),"
                  " (3, NULL, 6), (NULL, 'b ', 7);"),
              "");
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    struct Case {
        std::vector<std::string> by;
        bool notsorted;
        const char *want;
    } cases[] = {
        {{"k", "s"}, false, "k=. s=a:2|k=. s=b:7|k=1 s=B:3|k=1 s=b:5|k=2 s=a:4|k=2 s=b:1|k=3 s=:6"},
        {{"-k", "s"}, false, "k=3 s=:6|k=2 s=a:4|k=2 s=b:1|k=1 s=B:3|k=1 s=b:5|k=. s=a:2|k=. s=b:7"},
        {{"s", "-k"}, false, "s= k=3:6|s=B k=1:3|s=a k=2:4|s=a k=.:2|s=b k=2:1|s=b k=1:5|s=b k=.:7"},
        {{"k"}, true, "k=2:1|k=.:2|k=1:3|k=2:4|k=1:5|k=3:6|k=.:7"},
        // Ties in stored order.
        {{"k"}, false, "k=.:2,7|k=1:3,5|k=2:1,4|k=3:6"},
        {{"-k"}, false, "k=3:6|k=2:1,4|k=1:3,5|k=.:2,7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(groups(fx, "pg.u", c.by, c.notsorted, "id"), c.want);
}

// An --na marker in a text column reads as a missing value and sorts as
// one, with the NULLs, as it does from CSV and SQLite; a marker holding a
// quote reaches the server as a literal, not as SQL.
TEST(PgRead, NaMarkersInTextColumnsAreMissing)
{
    REQUIRE_SERVER();
    ASSERT_EQ(sql("CREATE TABLE na (s varchar(6), id int);"
                  "INSERT INTO na VALUES ('b', 1), ('n/a', 2), (NULL, 3), ('a', 4), (' n/a ', 5), ('o''k', 6),"
                  " ('na', 7);"),
              "");
    host::Settings settings = pgtest::settings_with_pg();
    settings.na_markers = {"n/a", "o'k"};
    dmtest::HostFixture fx(settings);
    EXPECT_EQ(groups(fx, "pg.na", {"s"}, false, "id"), "s=:2,3,5,6|s=a:4|s=b:1|s=na:7");
    EXPECT_EQ(groups(fx, "pg.na", {"-s"}, false, "id"), "s=na:7|s=b:1|s=a:4|s=:2,3,5,6");
    EXPECT_EQ(groups(fx, "pg.na", {"s"}, true, "id"), "s=b:1|s=:2,3|s=a:4|s=:5,6|s=na:7");
}

// Groups of 7000 rows straddle the batches of 10000 rows, then come 2000
// groups of one row. Every pattern of
// reading a group (one pass, a partial pass then a full one, two passes,
// none) must give what the same data gives from CSV.
TEST(PgRead, RewindingGroupsAcrossBatchesMatchesCsv)
{
    REQUIRE_SERVER();
    ASSERT_EQ(sql("CREATE TABLE r AS SELECT CASE WHEN i <= 28000 THEN (i - 1) / 7000 ELSE i END AS k, i AS id"
                  " FROM generate_series(1, 30000) AS i"),
              "");
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    std::string csv = "k,id\n";
    for (int i = 1; i <= 30000; ++i)
        csv += std::to_string(i <= 28000 ? (i - 1) / 7000 : i) + "," + std::to_string(i) + "\n";
    fx.write_work_file("r.csv", csv);
    auto trace = [&](const std::string &name) {
        std::string error, out;
        host::DataSet *ds = fx.session().data().open_input(name, false, &error);
        if (!ds)
            return "error: " + error;
        host::parser::ByList by;
        by.notsorted = true;
        by.vars.push_back({1, false, true});
        ds->by = &by;
        host::DataReader *reader = host::reader_of(*ds, &error);
        int group = 0;
        long sum = 0;
        while (reader && reader->next_group(&error) == 1) {
            const host::Row *row = nullptr;
            int pattern = group++ % 4;
            int passes = pattern == 3 ? 0 : pattern + 1;
            for (int p = 0; p < passes; ++p) {
                long limit = pattern == 1 && p == 0 ? 3 : 1000000;
                for (long n = 0; n < limit && reader->read(&row, &error) == 0 && row; ++n)
                    sum = sum * 31 % 1000000007 + static_cast<long>(row->num[1]);
                if (!reader->rewind_group(&error))
                    return "error: " + error;
            }
            reader->read(&row, &error);
            out += std::to_string(sum) + (row ? ":" + host::shortest_number(row->num[1]) : "") + " ";
        }
        fx.session().data().end_step();
        return out + error;
    };
    std::string from_csv = trace("r");
    EXPECT_EQ(trace("pg.r"), from_csv);
    // Every row starts a group or continues one: 30000 rows in fewer groups.
    EXPECT_GT(std::count(from_csv.begin(), from_csv.end(), ' '), 1000);
}

}  // namespace
