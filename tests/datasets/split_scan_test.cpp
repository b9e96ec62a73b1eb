// The dictionary scan of a large file read in two halves at once must find
// exactly what one reading in order finds: types, lengths, the first text
// of a column of numbers and its line, the record count, the encoding, the
// end, and the same error at a malformed record. Each file below is large
// enough to be split and puts its trick around the middle or in the far
// half.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/data/libraries.h"
#include "tests/support/module_harness.h"

namespace {

struct Scanned {
    bool ok = false;
    std::string error;
    host::CsvScan scan;
    std::vector<host::Variable> vars;
};

// Scans the file at path, in two halves when split; stamp (when given) is
// what the file was like before the reading began.
Scanned scan_file(const std::string &path, bool split, const host::FileStamp *stamp = nullptr)
{
    Scanned out;
    host::CsvFile file{path, {}};
    if (stamp)
        file.stamp = *stamp;
    else
        EXPECT_TRUE(host::file_stamp(path, &file.stamp));
    std::ifstream in(path, std::ios::binary);
    host::CsvReader reader(in);
    if (!host::read_csv_header(reader, &out.vars, &out.error))
        return out;
    host::CsvDialect dialect;
    out.ok = host::scan_csv_records(reader, &out.vars, {}, dialect, &out.scan, &out.error, nullptr,
                                    split ? &file : nullptr);
    return out;
}

// rows records made by row(i) after header.
std::string make_file(const std::string &header, int rows, const std::function<std::string(int)> &row)
{
    std::string text = header + "\n";
    for (int i = 0; i < rows; ++i)
        text += row(i);
    return text;
}

std::string id(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%07d", i);
    return text;
}

TEST(SplitScan, SameDictionaryAsOneReadingInOrder)
{
    // Records of equal length (but where a case says otherwise), so that
    // record mid starts near the middle of the file.
    constexpr int n = 400000, mid = n / 2;
    const struct {
        const char *what;
        std::string csv;
        int halves;     // the two halves are joined: 1, 0 (the near one reads on), -1 (either)
        bool ok;
        long records;
        long text_line;  // of column 2 (0: none kept)
    } cases[] = {
        {"numbers and texts", make_file("id,t,x", n, [](int i) {
             return id(i) + ",a" + std::to_string(i % 13) + "," + std::to_string(i % 7) + ".5\n";
         }),
         1, true, n, 0},
        {"CRLF and blank lines", make_file("id,t,x", n, [](int i) {
             return id(i) + ",b,1\r\n" + (i % 5 == 0 ? "\r\n" : "");
         }),
         1, true, n, 0},
        {"lone CR line ends", make_file("id,t,x", n, [](int i) { return id(i) + ",b,1\r"; }), 0, true, n, 0},
        {"a quoted field of line breaks across the middle", make_file("id,t,x", n, [](int i) {
             std::string lines;
             for (int k = 0; i == mid && k < 15000; ++k)
                 lines += "x\n";
             return id(i) + (i == mid ? ",\"" + lines + "\"" : ",q") + ",2\n";
         }),
         0, true, n, 0},
        {"quoted line breaks everywhere", make_file("id,t,x", n, [](int i) {
             return id(i) + ",\"l\n" + std::to_string(i % 3) + "\",3\n";
         }),
         -1, true, n, 0},
        {"numbers made text in the far half, numbers after", make_file("id,t,x", n, [](int i) {
             return id(i) + (i == mid + 1000 ? ",abc" : "," + std::to_string(i % 100)) + ",1\n";
         }),
         1, true, n, mid + 1000 + 2},
        {"text in the near half, numbers only in the far", make_file("id,t,x", n, [](int i) {
             return id(i) + (i == 10 ? ",zz" : i > mid + 10 ? ",7" : ",.") + ",1\n";
         }),
         1, true, n, 12},
        {"the longest text in the far half", make_file("id,t,x", n, [](int i) {
             return id(i) + "," + (i == mid + 77 ? std::string(300, 'w') : "w") + ",1\n";
         }),
         1, true, n, 0},
        {"Latin-1 only in the far half", make_file("id,t,x", n, [](int i) {
             return id(i) + (i == n - 5 ? ",\xE9t\xE9" : ",e") + ",1\n";
         }),
         1, true, n, 0},
        {"a short record in the far half", make_file("id,t,x", n, [](int i) {
             return id(i) + (i == mid + 500 ? ",x\n" : ",x,1\n");
         }),
         0, false, 0, 0},
        {"a long blank cell in the far half of a text column", make_file("id,t,x", n, [](int i) {
             return id(i) + (i == 3 ? ",text" : i == mid + 9 ? "," + std::string(40000, ' ') : ",5") + ",1\n";
         }),
         0, false, 0, 0},
    };
    dmtest::HostFixture fx;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.csv.size(), size_t{4} << 20) << "too small to be split";
        const std::string path = fx.work_dir() + "/big.csv";
        fx.write_work_file("big.csv", c.csv);
        Scanned one = scan_file(path, false);
        Scanned two = scan_file(path, true);
        EXPECT_FALSE(one.scan.halves);
        if (c.halves >= 0) {
            EXPECT_EQ(two.scan.halves, c.halves == 1);
        }
        ASSERT_EQ(one.ok, c.ok) << one.error;
        EXPECT_EQ(two.ok, one.ok);
        EXPECT_EQ(two.error, one.error);
        if (!c.ok)
            continue;
        EXPECT_EQ(one.scan.records, c.records);
        EXPECT_EQ(two.scan.records, one.scan.records);
        EXPECT_EQ(two.scan.invalid_utf8, one.scan.invalid_utf8);
        EXPECT_TRUE(two.scan.complete);
        EXPECT_EQ(two.scan.end.offset, c.csv.size());
        EXPECT_EQ(two.scan.end.offset, one.scan.end.offset);
        EXPECT_EQ(two.scan.end.line, one.scan.end.line);
        EXPECT_EQ(one.vars[1].text_line, c.text_line);
        ASSERT_EQ(two.vars.size(), one.vars.size());
        for (size_t k = 0; k < one.vars.size(); ++k) {
            SCOPED_TRACE(one.vars[k].name);
            EXPECT_EQ(two.vars[k].numeric, one.vars[k].numeric);
            EXPECT_EQ(two.vars[k].length, one.vars[k].length);
            EXPECT_EQ(two.vars[k].text_line, one.vars[k].text_line);
            EXPECT_EQ(two.vars[k].text_cell, one.vars[k].text_cell);
        }
    }
}

// A file whose stamp is no longer the one taken before the reading may have
// given the second reader other bytes: its half is not joined.
TEST(SplitScan, AFileChangedSinceItsStampIsReadInOrder)
{
    dmtest::HostFixture fx;
    const std::string path = fx.work_dir() + "/big.csv";
    fx.write_work_file("big.csv", make_file("id,t", 500000, [](int i) {
        return id(i) + (i == 400000 ? ",text" : "," + std::to_string(i % 9)) + "\n";
    }));
    host::FileStamp before;
    ASSERT_TRUE(host::file_stamp(path, &before));
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Scanned stale = scan_file(path, true, &before);
    Scanned fresh = scan_file(path, true);
    ASSERT_TRUE(stale.ok) << stale.error;
    ASSERT_TRUE(fresh.ok) << fresh.error;
    EXPECT_FALSE(stale.scan.halves);
    EXPECT_TRUE(fresh.scan.halves);
    EXPECT_EQ(stale.scan.records, 500000);
    EXPECT_EQ(fresh.scan.records, 500000);
    EXPECT_EQ(stale.vars[1].text_line, 400002);
    EXPECT_EQ(fresh.vars[1].text_line, 400002);
    EXPECT_EQ(stale.vars[1].text_cell, "text");
    EXPECT_EQ(fresh.vars[1].text_cell, "text");
}

}  // namespace
