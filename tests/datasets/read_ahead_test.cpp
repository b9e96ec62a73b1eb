// A CSV data set without BY groups is read ahead by a second thread once
// the caller reads on row after row. Marks, going back, counting the rest,
// the end and a malformed record must come out as they do when the rows are
// read one at a time: row i of these files holds i in its first column, so
// every answer can be checked against the file as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "tests/support/module_harness.h"

namespace {

constexpr int kRows = 5000;

// Row i: its number, then a text in one of several layouts (CRLF, a quoted
// line break, a blank line before it), so that line numbers and offsets
// differ from row numbers.
std::string layouts_file(int bad_row = -1, const std::string &bad = "")
{
    std::string text = "i,t\n";
    for (int i = 0; i < kRows; ++i) {
        if (i == bad_row) {
            text += bad;
            continue;
        }
        const std::string k = std::to_string(i);
        switch (i % 4) {
        case 0:
            text += k + ",a\n";
            break;
        case 1:
            text += k + ",b\r\n";
            break;
        case 2:
            text += k + ",\"c\nd\"\n";
            break;
        default:
            text += "\n" + k + ",e\n";
            break;
        }
    }
    return text;
}

// The line row i starts on in layouts_file: rows 0..i-1 take 1, 1, 2 and 2
// lines (a blank line and the record) in turn.
long line_of(int i)
{
    long line = 2;
    for (int r = 0; r < i; ++r)
        line += r % 4 < 2 ? 1 : 2;
    return line + (i % 4 == 3 ? 1 : 0);
}

std::unique_ptr<host::RowSource> open_source(dmtest::HostFixture &fx, const std::string &csv, host::DataSet **ds)
{
    fx.write_work_file("r.csv", csv);
    std::string error;
    *ds = fx.session().data().open_input("r", false, &error);
    EXPECT_NE(*ds, nullptr) << error;
    if (!*ds)
        return nullptr;
    auto source = host::open_csv_source(**ds, &error);
    EXPECT_NE(source, nullptr) << error;
    return source;
}

// Reads rows from source expecting rows first, first + 1, ... up to (not
// including) last.
void expect_rows(host::RowSource &source, int first, int last)
{
    host::Row row;
    std::string error;
    for (int i = first; i < last; ++i) {
        ASSERT_EQ(source.next(&row, &error), 1) << error << " at row " << i;
        ASSERT_EQ(row.num[0], i);
    }
}

TEST(ReadAhead, MarksGoingBackAndCountsAreThoseOfTheFile)
{
    dmtest::HostFixture fx;
    host::DataSet *ds = nullptr;
    auto source = open_source(fx, layouts_file(), &ds);
    ASSERT_NE(source, nullptr);
    std::vector<std::pair<int, host::RowSource::Mark>> marks;
    host::Row row;
    std::string error;
    for (int i = 0; i < kRows; ++i) {
        if (i % 613 == 0 || i == kRows - 1)
            marks.push_back({i, source->mark()});
        ASSERT_EQ(source->next(&row, &error), 1) << error << " at row " << i;
        ASSERT_EQ(row.num[0], i);
        ASSERT_EQ(row.text[1].size(), i % 4 == 2 ? 3u : 1u);
    }
    EXPECT_EQ(source->next(&row, &error), 0);
    EXPECT_EQ(source->next(&row, &error), 0);
    for (const auto &[i, mark] : marks) {
        SCOPED_TRACE("mark of row " + std::to_string(i));
        EXPECT_EQ(mark.ordinal, i);
        EXPECT_EQ(mark.line, line_of(i) - (i % 4 == 3 ? 1 : 0)) << "the blank line before the row is in it";
        ASSERT_TRUE(source->seek(mark, &error)) << error;
        const int last = std::min(kRows, i + 700);
        expect_rows(*source, i, last);
        // counting the rest from the middle of a reading ahead
        int64_t count = 0;
        ASSERT_EQ(source->count_rest(&count, &error), 0) << error;
        EXPECT_EQ(count, kRows - last);
        EXPECT_EQ(source->next(&row, &error), 0);
    }
    // a mark taken while the rows are read ahead leads back to its row
    ASSERT_TRUE(source->seek(marks[0].second, &error)) << error;
    expect_rows(*source, 0, 1500);
    host::RowSource::Mark at = source->mark();
    expect_rows(*source, 1500, 3000);
    ASSERT_TRUE(source->seek(at, &error)) << error;
    expect_rows(*source, 1500, kRows);
}

TEST(ReadAhead, AMalformedRecordIsReportedAtItsRow)
{
    const struct {
        const char *what;
        std::string bad;
        std::string message;  // after "line N"
    } cases[] = {
        {"too few fields", "oops\n", " has 1 field, but the header names 2 variables"},
        {"a text in the numeric column", "x9,a\n", ", column 1 (i): 'x9' is not a number, but the variable is numeric"},
        {"a NUL byte", std::string("5,a\0b\n", 6), ", field 2: the value holds a NUL byte"},
    };
    const int bad_row = 3700;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dmtest::HostFixture fx;
        // the dictionary comes from the good file; the bad one replaces it
        // in place before the rows are read
        fx.write_work_file("r.csv", layouts_file());
        std::string error;
        host::DataSet *ds = fx.session().data().open_input("r", false, &error);
        ASSERT_NE(ds, nullptr) << error;
        fx.write_work_file("r.csv", layouts_file(bad_row, c.bad));
        auto source = host::open_csv_source(*ds, &error);
        ASSERT_NE(source, nullptr) << error;
        expect_rows(*source, 0, bad_row);
        host::Row row;
        ASSERT_EQ(source->next(&row, &error), -1);
        const std::string where = "file " + ds->path + ", line " + std::to_string(line_of(bad_row));
        EXPECT_EQ(error.substr(0, where.size() + c.message.size()), where + c.message) << error;
    }
}

}  // namespace
