// BY groups of data not stored in BY order, through the real command: the
// listing and the OUTC= data set are those of the same data sorted first,
// read from CSV and from SQLite, and a NOTE says that the data were sorted.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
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

void write_table(const std::string &path, const std::vector<Record> &records)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE t (a TEXT, g REAL, b TEXT);";
    for (const Record &r : records)
        sql += std::string("INSERT INTO t VALUES ('") + r.a + "', " + (*r.g ? r.g : "NULL") + ", '" + r.b + "');";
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

}  // namespace
