// Counting a group without BY variables from the dictionary scan's count:
// the count must be the number of rows the group then reads, whatever the
// layout of the records, and a file changed since the scan must be counted
// again rather than trusted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "tests/support/module_harness.h"

namespace {

struct Counted {
    int64_t counted = -1;  // count_group at the start of the group
    int64_t read = -1;     // rows read after going back to the start
    int64_t recounted = -1; // count_group after going back once more
    std::string first;     // the first variable's text or number of each row read, joined by '|'
};

std::string cell(const host::DataSet &ds, const host::Row &row)
{
    return ds.vars[0].numeric ? host::shortest_number(row.num[0]) : row.text[0];
}

// Counts the one group of ds (after reading `skip` rows of it), goes back
// and reads it whole, goes back and counts it whole.
Counted count_then_read(host::DataSet &ds, int skip = 0)
{
    Counted out;
    std::string error;
    host::DataReader *reader = host::reader_of(ds, &error);
    EXPECT_NE(reader, nullptr) << error;
    if (!reader || reader->next_group(&error) != 1) {
        ADD_FAILURE() << "no group: " << error;
        return out;
    }
    const host::Row *row = nullptr;
    for (int k = 0; k < skip; ++k)
        EXPECT_EQ(reader->read(&row, &error), 0) << error;
    int64_t count = -1;
    EXPECT_EQ(reader->count_group(&count, &error), 0) << error;
    out.counted = count;
    EXPECT_TRUE(reader->rewind_group(&error)) << error;
    out.read = 0;
    while (reader->read(&row, &error) == 0 && row)
        out.first += (out.read++ ? "|" : "") + cell(ds, *row);
    EXPECT_TRUE(reader->rewind_group(&error)) << error;
    count = -1;
    EXPECT_EQ(reader->count_group(&count, &error), 0) << error;
    out.recounted = count;
    return out;
}

TEST(CsvTally, CountIsTheRowsReadInEveryLayout)
{
    std::string long_file = "g,h\n";
    std::string long_first;
    for (int i = 0; i < 30000; ++i) {
        // plain, CRLF, quoted with a line break, blank: each form meets the
        // reader's buffer boundary somewhere
        const std::string k = std::to_string(i);
        switch (i % 4) {
        case 0:
            long_file += k + ",x\n";
            break;
        case 1:
            long_file += k + ",y\r\n";
            break;
        case 2:
            long_file += k + ",\"a\nb\"\n";
            break;
        default:
            long_file += "\n" + k + ",z\n";
            break;
        }
        long_first += (i ? "|" : "") + k;
    }
    const struct {
        const char *what;
        std::string csv;
        int skip;       // rows read before counting
        int64_t rows;   // rows in the group
        std::string first;
    } cases[] = {
        {"plain", "g,h\na,x\nb,y\nc,z\n", 0, 3, "a|b|c"},
        {"blank lines", "g,h\n\na,x\n\n\nb,y\n\n", 0, 2, "a|b"},
        {"CRLF, no last line end", "g,h\r\na,x\r\nb,y\r\nc,z", 0, 3, "a|b|c"},
        {"lone CR", "g,h\ra,x\rb,y\r", 0, 2, "a|b"},
        {"quoted delimiter, line break, doubled quote", "g,h\n\"a\",\"x,\ny\"\nb,\"\"\"q\"\n\"c\",z\n", 0, 3,
         "a|b|c"},
        {"one column: a blank line is a missing value", "g\na\n\nb\n", 0, 3, "a||b"},
        {"byte-order mark", "\xEF\xBB\xBFg,h\na,x\nb,y\n", 0, 2, "a|b"},
        {"Latin-1", "g,h\n\xE9,x\nb,y\n", 0, 2, "\xC3\xA9|b"},
        {"row names without a header cell", "g,h\n1,a,x\n2,b,y\n", 0, 2, "1|2"},
        {"rows read before the count", "g,h\na,x\nb,y\nc,z\nd,w\n", 2, 4, "a|b|c|d"},
        {"many records", long_file, 0, 30000, long_first},
        {"many records, some read first", long_file, 7, 30000, long_first},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dmtest::HostFixture fx;
        fx.write_work_file("t.csv", c.csv);
        std::string error;
        host::DataSet *ds = fx.session().data().open_input("t", false, &error);
        ASSERT_NE(ds, nullptr) << error;
        EXPECT_TRUE(ds->tally.complete);
        EXPECT_EQ(ds->tally.records, c.rows);
        Counted got = count_then_read(*ds, c.skip);
        EXPECT_EQ(got.counted, c.rows - c.skip);
        EXPECT_EQ(got.read, c.rows);
        EXPECT_EQ(got.first, c.first);
        EXPECT_EQ(got.recounted, c.rows);
    }
}

TEST(CsvTally, ASchemaThatSettlesEveryVariableLeavesTheCountToReading)
{
    dmtest::HostFixture fx;
    fx.write_work_file("s.csv", "g,h\na,x\n\nb,y\nc,z\n");
    fx.write_work_file("s.schema.json", R"({"variables": [{"name": "g", "type": "character", "length": 1},
                                                         {"name": "h", "type": "character", "length": 1}]})");
    std::string error;
    host::DataSet *ds = fx.session().data().open_input("s", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    EXPECT_FALSE(ds->tally.complete);
    Counted got = count_then_read(*ds);
    EXPECT_EQ(got.counted, 3);
    EXPECT_EQ(got.read, 3);
    EXPECT_EQ(got.first, "a|b|c");
}

// The file the dictionary came from is held open: changes made to it in
// place after the scan are what reading sees, so the count must see them.
TEST(CsvTally, AFileChangedAfterTheScanIsCountedAgain)
{
    const struct {
        const char *what;
        const char *after;  // the file's text written in place after the scan
        bool keep_time;     // its modification time set back to the scan's
        int64_t rows;
        const char *first;
    } cases[] = {
        {"a record appended", "g,h\na,x\nb,y\nc,z\n", false, 3, "a|b|c"},
        {"same size, fewer records", "g,h\na,x\n\n\n\n\n", false, 1, "a"},
        {"same size and time, a record of one field", "g,h\na,x\nb\nc\n", true, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dmtest::HostFixture fx;
        const std::string path = fx.work_dir() + "/t.csv";
        fx.write_work_file("t.csv", "g,h\na,x\nb,y\n");
        std::string error;
        host::DataSet *ds = fx.session().data().open_input("t", false, &error);
        ASSERT_NE(ds, nullptr) << error;
        ASSERT_TRUE(ds->tally.complete);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        {
            std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
            out << c.after;
        }
        if (c.keep_time) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        } else {
            // a modification time certainly not the scan's
            const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        if (std::string(c.first).empty()) {
            // records of one field where the header names two: the count
            // that reads them finds the fault instead of trusting the scan
            std::string why;
            host::DataReader *reader = host::reader_of(*ds, &why);
            ASSERT_NE(reader, nullptr) << why;
            ASSERT_EQ(reader->next_group(&why), 1) << why;
            int64_t count = -1;
            EXPECT_EQ(reader->count_group(&count, &why), -1);
            EXPECT_NE(why.find("line 3 has 1 field, but the header names 2 variables"), std::string::npos) << why;
            continue;
        }
        Counted got = count_then_read(*ds);
        EXPECT_EQ(got.counted, c.rows);
        EXPECT_EQ(got.read, c.rows);
        EXPECT_EQ(got.first, c.first);
        EXPECT_EQ(got.recounted, c.rows);
    }
}

}  // namespace
