// Observations read a block at a time (host_read_block) must be the bytes
// that reading them one at a time and fetching each gives, in the same
// places, with every byte outside the places untouched: with and without BY
// groups, for blocks of every size (the rows of a data set without BY are
// decoded ahead by a second thread), on the second reading of a group and
// mixed with single reads. A malformed record ends the step at its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "module/host_abi.h"
#include "tests/datasets/groups_support.h"
#include "tests/support/module_harness.h"

namespace {

constexpr int kRows = 5000;
// One observation's places in a row of kStride bytes: gaps between them
// (and after the last) hold '#', which nothing may overwrite.
constexpr long kStride = 64;

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// g sorts the file into 5 BY groups; i is the row number; x a number with
// special missing values; t a text, empty now and then; c a code with a
// format. Rows come in several layouts (CRLF, a quoted line break, a blank
// line before) so that lines and rows differ.
std::string rows_file(int bad_row = -1, const std::string &bad = "")
{
    std::string text = "g,i,x,t,c\n";
    for (int i = 0; i < kRows; ++i) {
        if (i == bad_row) {
            text += bad;
            continue;
        }
        const std::string g = std::to_string(i / 1000);
        const std::string k = std::to_string(i);
        const std::string x = i % 89 == 0 ? ".B" : std::to_string(i % 13) + ".25";
        const std::string t = i % 97 == 0 ? "" : (i % 4 == 2 ? "\"w\nz\"" : "word" + std::to_string(i % 7));
        const std::string c = std::to_string(1 + i % 2);
        const std::string record = g + "," + k + "," + x + "," + t + "," + c;
        text += (i % 4 == 3 ? "\n" : "") + record + (i % 4 == 1 ? "\r\n" : "\n");
    }
    return text;
}

void write_files(dmtest::HostFixture &fx, const std::string &csv)
{
    fx.write_work_file("r.csv", csv);
    fx.write_work_file("r.schema.json", R"({"variables": {"c": {"format": {"1": "Yes", "2": "No"}}}})");
}

// Every item kind at offsets with gaps: t raw (10 bytes), i raw, x raw, x
// formatted (12), c formatted (5, cut), t formatted (3, cut), and t
// formatted in 10 bytes, which is t raw again (a text without a format).
void add_places(void *list, char *row)
{
    ASSERT_EQ(host_readlist_add(list, 4, 0, row + 1, 10, HOST_READ_RAW, 0, 0), 0);
    ASSERT_EQ(host_readlist_add(list, 2, 0, row + 12, 8, HOST_READ_RAW, 0, 0), 0);
    ASSERT_EQ(host_readlist_add(list, 3, 0, row + 20, 8, HOST_READ_RAW, 0, 0), 0);
    ASSERT_EQ(host_readlist_add(list, 3, 0, row + 30, 12, HOST_READ_FORMATTED, 0, 0), 0);
    ASSERT_EQ(host_readlist_add(list, 5, 0, row + 43, 5, HOST_READ_FORMATTED, 0, 0), 0);
    ASSERT_EQ(host_readlist_add(list, 4, 0, row + 50, 3, HOST_READ_FORMATTED, 0, 0), 0);
    ASSERT_EQ(host_readlist_add(list, 4, 0, row + 54, 10, HOST_READ_FORMATTED, 0, 0), 0);
}

// How a group's second reading takes its rows: -1 one at a time, else in
// blocks of that many; `singles` rows are read one at a time before the
// blocks and between them (0: none).
struct Reading {
    int block = -1;
    int singles = 0;
};

// Reads every group of r (BY g when by), counting it first, going back to
// its start and reading it again as `how` says. The rows of the second
// readings, each kStride bytes, one string per group. opened, when given,
// runs once the data set is open (its dictionary read).
std::vector<std::string> read_rows(dmtest::HostFixture &fx, bool by, Reading how, int *code,
                                   const std::function<void()> &opened = nullptr)
{
    std::vector<std::string> groups;
    host::parser::ByList by_g;
    if (by)
        by_g = dstest::by_list(fx, "r", {"g"});
    // Outside the step: a data error leaves it by a long jump.
    std::vector<char> row(kStride, '#');
    std::vector<char> block;
    std::string rows;
    *code = fx.run_step([&] {
        {
            std::string error;
            host::DataSet *ds = fx.session().data().open_input("r", false, &error);
            ASSERT_NE(ds, nullptr) << error;
            ds->by = by ? &by_g : nullptr;
            if (opened)
                opened();
            void *list = nullptr;
            ASSERT_EQ(host_readlist_create(ds, 7, &list), 0);
            add_places(list, row.data());
            ASSERT_EQ(host_readlist_close(list), 0);
            if (how.block > 0)
                block.assign(static_cast<size_t>(how.block * kStride), '#');
            while (host_next_by_group(ds) > 0) {
                int64_t count = 0;
                ASSERT_EQ(host_read_count(ds, &count), 0);
                ASSERT_EQ(host_data_position(ds, HOST_POSITION_GROUP), 0);
                rows.clear();
                auto read_singles = [&](int most) {
                    const void *record = nullptr;
                    for (int k = 0; k < most && host_read_next(ds, &record) == 0 && record; ++k) {
                        ASSERT_EQ(host_readlist_fetch(list, record), 0);
                        rows.append(row.data(), kStride);
                    }
                };
                if (how.block < 0) {
                    read_singles(kRows + 1);
                } else {
                    for (;;) {
                        read_singles(how.singles);
                        int got = -1;
                        ASSERT_EQ(host_read_block(ds, list, row.data(), block.data(), kStride, how.block, &got), 0);
                        ASSERT_GE(got, 0);
                        ASSERT_LE(got, how.block);
                        rows.append(block.data(), static_cast<size_t>(got * kStride));
                        if (got < how.block && how.singles == 0)
                            break;
                        if (got == 0)
                            break;
                    }
                }
                EXPECT_EQ(static_cast<int64_t>(rows.size() / kStride), count) << "the group's count";
                groups.push_back(rows);
            }
        }
        host_end_procedure(0, 0);
    });
    return groups;
}

TEST(ReadBlock, RowsAreThoseReadOneAtATime)
{
    dmtest::HostFixture fx;
    write_files(fx, rows_file());
    for (bool by : {false, true}) {
        int code = 0;
        const std::vector<std::string> want = read_rows(fx, by, Reading{}, &code);
        ASSERT_EQ(code, 0) << fx.log();
        ASSERT_EQ(want.size(), by ? 5u : 1u);
        // the reference itself: row 100 of the file (100,9.25,word2,1) as
        // the places hold it
        const std::string r100 = want[0].substr(100 * kStride, kStride);
        EXPECT_EQ(r100.substr(0, 12), "#word2     #");
        EXPECT_EQ(r100.substr(28, 36), "##        9.25#Yes  ##wor#word2     ");
        for (const Reading how : {Reading{1, 0}, Reading{3, 0}, Reading{64, 0}, Reading{512, 0},
                                  Reading{kRows - 1, 0}, Reading{2 * kRows, 0}, Reading{700, 5}, Reading{1, 1}}) {
            SCOPED_TRACE((by ? "BY g, blocks of " : "blocks of ") + std::to_string(how.block) + ", " +
                         std::to_string(how.singles) + " single rows between");
            const std::vector<std::string> got = read_rows(fx, by, how, &code);
            ASSERT_EQ(code, 0) << fx.log();
            ASSERT_EQ(got.size(), want.size());
            for (size_t g = 0; g < want.size(); ++g) {
                ASSERT_EQ(got[g].size(), want[g].size()) << "group " << g;
                for (size_t r = 0; r < want[g].size() / kStride; ++r)
                    ASSERT_EQ(got[g].substr(r * kStride, kStride), want[g].substr(r * kStride, kStride))
                        << "group " << g << ", row " << r;
            }
        }
    }
}

TEST(ReadBlock, AMalformedRecordEndsTheStepAtItsLine)
{
    const int bad_row = 3700;
    for (int block : {1, 512, kRows}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        dmtest::HostFixture fx;
        write_files(fx, rows_file());
        // the dictionary comes from the good file, which is replaced in
        // place before the rows are read
        const std::string bad = "3,x9,1.25,w,1\n";
        const std::string csv = rows_file(bad_row, bad);
        int code = 0;
        read_rows(fx, false, Reading{block, 0}, &code, [&] { fx.write_work_file("r.csv", csv); });
        EXPECT_EQ(code, 2000);
        const std::string before = csv.substr(0, csv.find("\n" + bad) + 1);
        const long line = 1 + static_cast<long>(std::count(before.begin(), before.end(), '\n'));
        EXPECT_TRUE(contains(fx.log(), "line " + std::to_string(line) +
                                           ", column 2 (i): 'x9' is not a number, but the variable is numeric"))
            << fx.log();
    }
}

TEST(ReadBlock, PlacesOutsideTheRowAreRefused)
{
    dmtest::HostFixture fx;
    write_files(fx, rows_file());
    std::vector<char> row(kStride, '#');
    std::vector<char> block(4 * kStride, '#');
    int code = fx.run_step([&] {
        {
            std::string error;
            host::DataSet *ds = fx.session().data().open_input("r", false, &error);
            ASSERT_NE(ds, nullptr) << error;
            void *list = nullptr;
            ASSERT_EQ(host_readlist_create(ds, 7, &list), 0);
            add_places(list, row.data());
            ASSERT_EQ(host_readlist_close(list), 0);
            ASSERT_GT(host_next_by_group(ds), 0);
            int got = -1;
            // the last place ends at byte 64: a row of 52 bytes cannot hold it
            host_read_block(ds, list, row.data(), block.data(), 52, 4, &got);
        }
        host_end_procedure(0, 0);
    });
    EXPECT_EQ(code, 2000);
    EXPECT_TRUE(contains(fx.log(), "places its read list does not have")) << fx.log();
    EXPECT_EQ(std::string(block.begin(), block.end()), std::string(4 * kStride, '#')) << "nothing was moved";
}

}  // namespace
