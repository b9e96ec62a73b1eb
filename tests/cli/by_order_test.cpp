// BY groups of data not stored in BY order, through the real command: the
// listing and the OUTC= data set are those of the same data sorted first,
// read from CSV and from SQLite, and a NOTE says that the data were sorted.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/cli/command.h"

namespace {

using clitest::Command;
using clitest::Result;

struct Record {
    const char *g;  // "" is a missing value
    char a, b;
};

// Three BY groups (g missing, 1, 2), each a 4 x 4 table of a by b with an
// association of its own, in BY order: the missing value first.
std::vector<Record> sorted_records()
{
    static const int counts[3][4][4] = {
        {{5, 1, 1, 2}, {1, 4, 2, 1}, {2, 1, 6, 1}, {1, 3, 1, 5}},
        {{3, 2, 1, 1}, {1, 5, 1, 2}, {2, 1, 4, 1}, {1, 1, 2, 6}},
        {{6, 1, 2, 1}, {2, 3, 1, 1}, {1, 2, 5, 2}, {1, 1, 1, 4}},
    };
    static const char *groups[3] = {"", "1", "2"};
    std::vector<Record> out;
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < counts[g][i][j]; ++k)
                    out.push_back({groups[g], "pqrs"[i], "wxyz"[j]});
    return out;
}

std::string csv_of(const std::vector<Record> &records)
{
    std::string csv = "a,g,b\n";
    for (const Record &r : records)
        csv += std::string(1, r.a) + "," + r.g + "," + std::string(1, r.b) + "\n";
    return csv;
}

void write_table(const std::string &path, const std::vector<Record> &records, const char *g_type = "REAL")
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = std::string("CREATE TABLE t (a TEXT, g ") + g_type + ", b TEXT);";
    for (const Record &r : records)
    {
        // a text (an NA marker, a special missing value) is stored as text
        const std::string g = !*r.g ? "NULL" : std::isdigit(static_cast<unsigned char>(*r.g)) ? r.g
                                                                                              : "'" + std::string(r.g) + "'";
        sql += std::string("INSERT INTO t VALUES ('") + r.a + "', " + g + ", '" + r.b + "');";
    }
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class ByOrder : public Command {
protected:
    struct Run {
        Result result;
        std::string listing, outc;
    };

    Run step(const std::string &data, const std::string &by)
    {
        Run r;
        r.result = run("--lib DB=t.db --listing out.lst -e 'proc dualmap data=" + data + " outc=oc; tables a, b; by " +
                       by + "; run;'");
        r.listing = dmtest::file_text(dir_ + "/out.lst");
        r.outc = dmtest::file_text(dir_ + "/oc.csv");
        return r;
    }
};

TEST_F(ByOrder, ShuffledDataGiveTheListingAndOutputOfSortedData)
{
    std::vector<Record> sorted = sorted_records();
    std::vector<Record> shuffled = sorted;
    std::mt19937 rng(20261215);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    ASSERT_NE(csv_of(shuffled), csv_of(sorted));
    std::vector<Record> descending = sorted;
    std::stable_sort(descending.begin(), descending.end(),
                     [](const Record &x, const Record &y) { return std::string(x.g) > std::string(y.g); });
    write_table(dir_ + "/t.db", shuffled);
    const char *note = "are read sorted by";

    struct Case {
        const char *by;
        const std::vector<Record> *in_order;
        std::vector<const char *> groups;  // the BY lines in the order the listing must show them
    } cases[] = {
        {"g", &sorted, {"g=.", "g=1", "g=2"}},
        {"descending g", &descending, {"g=2", "g=1", "g=."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.by);
        write("t.csv", csv_of(*c.in_order));
        Run want = step("t", c.by);
        ASSERT_EQ(want.result.status, 0) << want.result.log;
        EXPECT_EQ(want.result.log.find(note), std::string::npos) << "data in BY order are read as stored";
        size_t at = 0;
        for (const char *line : c.groups) {
            size_t found = want.listing.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " after byte " << at << "\n" << want.listing;
            at = found + 1;
        }
        ASSERT_NE(want.outc, "");

        write("t.csv", csv_of(shuffled));
        for (const char *data : {"t", "db.t"}) {
            SCOPED_TRACE(data);
            Run got = step(data, c.by);
            EXPECT_EQ(got.result.status, 0) << got.result.log;
            EXPECT_NE(got.result.log.find(note), std::string::npos) << got.result.log;
            EXPECT_EQ(got.result.log.find("Fewer than 2 active rows"), std::string::npos) << got.result.log;
            EXPECT_EQ(got.listing, want.listing);
            EXPECT_EQ(got.outc, want.outc);
        }
    }
}

// A numeric BY variable whose missing values are written three ways: the
// special missing value ._, an --na marker and an empty cell (NULL in
// SQLite). The marker is the missing value . in both sources, so SQLite
// sorts it where the CSV sort does: after ._ and together with the other
// missing values, in one group. So too in a character BY variable.
TEST_F(ByOrder, AnNaMarkerSortsAsTheMissingValueItStandsFor)
{
    std::vector<Record> records = sorted_records();
    // the first group's records alternate between the marker and NULL;
    // two of the second group become ._
    int missing = 0, first = 0;
    for (Record &r : records) {
        if (!*r.g)
            r.g = missing++ % 2 ? "n/a" : "";
        else if (std::string(r.g) == "1" && first++ % 7 == 0)
            r.g = "._";
    }
    std::mt19937 rng(20261216);
    std::shuffle(records.begin(), records.end(), rng);
    write("t.csv", csv_of(records));
    write_table(dir_ + "/t.db", records);
    std::map<std::string, std::string> listing, outc;
    // and in a character BY variable: the marker is an empty value
    std::vector<Record> texts = records;
    for (Record &r : texts)
        r.g = std::string(r.g) == "._" || std::string(r.g) == "1" ? "k1" : std::string(r.g) == "2" ? "k2" : r.g;
    write("s.csv", csv_of(texts));
    write_table(dir_ + "/s.db", texts, "TEXT");
    for (const char *data : {"s", "sdb.t"}) {
        SCOPED_TRACE(data);
        Result r = run(std::string("--na n/a --lib SDB=s.db --listing out.lst -e 'proc dualmap data=") + data +
                       " outc=oc; tables a, b; by g; run;'");
        EXPECT_EQ(r.status, 0) << r.log;
        listing[data] = dmtest::file_text(dir_ + "/out.lst");
        outc[data] = dmtest::file_text(dir_ + "/oc.csv");
        EXPECT_NE(listing[data].find("g=\n"), std::string::npos) << listing[data];
        EXPECT_EQ(listing[data].find("g=n/a"), std::string::npos) << listing[data];
    }
    EXPECT_EQ(listing["sdb.t"], listing["s"]);
    EXPECT_EQ(outc["sdb.t"], outc["s"]);
    for (const char *data : {"t", "db.t"}) {
        SCOPED_TRACE(data);
        Result r = run(std::string("--na n/a --lib DB=t.db --listing out.lst -e 'proc dualmap data=") + data +
                       " outc=oc; tables a, b; by g; run;'");
        EXPECT_EQ(r.status, 0) << r.log;
        listing[data] = dmtest::file_text(dir_ + "/out.lst");
        outc[data] = dmtest::file_text(dir_ + "/oc.csv");
        const size_t special = listing[data].find("g=._\n"), missing = listing[data].find("g=.\n");
        EXPECT_NE(special, std::string::npos) << listing[data];
        EXPECT_LT(special, missing) << "._ sorts before .";
        EXPECT_NE(missing, std::string::npos) << listing[data];
        EXPECT_LT(missing, listing[data].find("g=1\n"));
    }
    EXPECT_EQ(listing["db.t"], listing["t"]);
    EXPECT_EQ(outc["db.t"], outc["t"]);
}

}  // namespace
