// Reading data in BY order: the sort keys of numbers, a large CSV file read
// sorted against a reference sorted here, and errors found while indexing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "host/data/by_order.h"
#include "host/data/values.h"
#include "tests/datasets/groups_support.h"

namespace {

using dstest::by_list;
using dstest::read_groups;

int sign(int c)
{
    return (c > 0) - (c < 0);
}

TEST(ByOrder, NumberKeysSortAsCompareNumbers)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {host::missing_code('_'), host::missing_code('.'), host::missing_code('A'),
                             host::missing_code('Z'), -inf, -1e300, -2.5, -1, -5e-324, -0.0, 0.0, 5e-324,
                             1e-300, 1, 2.5, 1e300, inf};
    for (double a : values) {
        for (double b : values) {
            uint64_t ka = host::number_order_key(a), kb = host::number_order_key(b);
            int by_key = ka < kb ? -1 : ka > kb ? 1 : 0;
            EXPECT_EQ(by_key, sign(host::compare_numbers(a, b))) << a << " " << b;
        }
    }
}

// One record of the large file: a numeric cell, a text, an id.
struct Record {
    std::string a;  // "._", ".", "", ".A", ".B" or a whole number
    std::string b;
    int id;
};

// The order of a's cells as sorted data have them: missing values first.
std::pair<int, int> a_key(const std::string &a)
{
    if (a == "._")
        return {0, 0};
    if (a == "." || a.empty())
        return {1, 0};
    if (a[0] == '.')
        return {2 + (a[1] - 'A'), 0};
    return {28, std::stoi(a)};
}

std::string trim_right(const std::string &s)
{
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string a_shown(const std::string &a)
{
    return a.empty() ? "." : a;
}

// BY a DESCENDING b: the reference order, written here from the rules
// rather than taken from the reader.
bool before(const Record &x, const Record &y)
{
    if (a_key(x.a) != a_key(y.a))
        return a_key(x.a) < a_key(y.a);
    return trim_right(x.b) > trim_right(y.b);
}

std::string cell(const std::string &text)
{
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Records in BY order, partly sorted in the file (long runs of adjacent
// records) and partly shuffled, quoted texts with commas, quotes and line
// breaks, and a file larger than the reader's buffers.
TEST(ByOrder, LargeFileReadSortedAsTheReference)
{
    const char *as[] = {"._", ".", "", ".A", ".B", "-2", "0", "3", "17"};
    const char *bs[] = {"", "x", "y ", "Y", "z,q", "say \"hi\"", "two\nlines", "x y"};
    std::mt19937 rng(2026);
    std::vector<Record> records;
    for (int id = 1; id <= 20000; ++id)
        records.push_back({as[rng() % std::size(as)], bs[rng() % std::size(bs)], id});
    std::stable_sort(records.begin(), records.begin() + 14000, before);
    std::string csv = "id,b,a\n";
    for (const Record &r : records)
        csv += std::to_string(r.id) + "," + cell(r.b) + "," + r.a + "\n";

    std::vector<Record> want = records;
    std::stable_sort(want.begin(), want.end(), before);
    std::string groups;
    for (size_t i = 0; i < want.size(); ++i) {
        bool starts = i == 0 || before(want[i - 1], want[i]);
        if (starts)
            groups += std::string(i ? "|" : "") + "a=" + a_shown(want[i].a) + " b=" + trim_right(want[i].b) + ":";
        else
            groups += ",";
        groups += std::to_string(want[i].id);
    }

    dmtest::HostFixture fx;
    fx.write_work_file("big.csv", csv);
    auto by = by_list(fx, "big", {"a", "-b"});
    dstest::Outcome out = read_groups(fx, "big", &by, "id");
    EXPECT_EQ(out.code, 0) << fx.log();
    EXPECT_EQ(out.groups, groups);
    EXPECT_NE(fx.log().find("NOTE: The observations of data set big are read sorted by a DESCENDING b"),
              std::string::npos);
}

// One BY variable, numeric or text, ascending or descending, over a file
// in random order: its groups are spread thinly over the whole file, so
// records are read in batches with gaps between them. The reference is a
// stable sort of the records by the rules, written here.
TEST(ByOrder, OneKeyOverAShuffledFileReadAsTheReference)
{
    // numbers in the order compare_numbers gives, missing values first
    const char *numbers[] = {"._", ".", ".A", ".Z", "-1000000", "-2.5", "0", "3", "17", "250000"};
    const char *texts[] = {"", "a", "ab", "b", "ba ", "zz"};
    std::mt19937 rng(7);
    std::vector<std::pair<int, int>> records;  // (rank of n, rank of t) by id - 1
    std::string csv = "id,n,t\n";
    for (int id = 1; id <= 30000; ++id) {
        const int n = static_cast<int>(rng() % std::size(numbers)), t = static_cast<int>(rng() % std::size(texts));
        records.push_back({n, t});
        // padding makes the records of one group lie apart by more or less
        // than the gap read through
        csv += std::to_string(id) + "," + numbers[n] + "," + texts[t] + "," + std::string(rng() % 3 ? 0 : 300, 'p') +
               "\n";
    }
    csv.replace(0, csv.find('\n'), "id,n,t,pad");
    struct Case {
        std::string by;
        bool numeric, descending;
    } cases[] = {{"n", true, false}, {"-n", true, true}, {"t", false, false}, {"-t", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("BY " + c.by);
        std::vector<int> ids(records.size());
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = static_cast<int>(i) + 1;
        auto rank = [&](int id) {
            const auto &r = records[static_cast<size_t>(id - 1)];
            // texts are compared without trailing blanks: "ba " is "ba"
            return c.numeric ? r.first : r.second;
        };
        std::stable_sort(ids.begin(), ids.end(),
                         [&](int x, int y) { return c.descending ? rank(x) > rank(y) : rank(x) < rank(y); });
        std::string want;
        for (size_t i = 0; i < ids.size(); ++i) {
            const int r = rank(ids[i]);
            if (i == 0 || rank(ids[i - 1]) != r) {
                std::string shown = c.numeric ? numbers[r] : trim_right(texts[r]);
                want += std::string(i ? "|" : "") + (c.numeric ? "n=" : "t=") + shown + ":";
            } else {
                want += ",";
            }
            want += std::to_string(ids[i]);
        }
        dmtest::HostFixture fx;
        fx.write_work_file("s.csv", csv);
        auto by = by_list(fx, "s", {c.by});
        dstest::Outcome out = read_groups(fx, "s", &by, "id");
        EXPECT_EQ(out.code, 0) << fx.log();
        EXPECT_EQ(out.groups, want);
    }
}

// Indexing reads every record, so a malformed one anywhere is reported
// before the first group, naming file, line and column.
TEST(ByOrder, MalformedRecordFoundWhileIndexing)
{
    dmtest::HostFixture fx;
    fx.write_work_file("m.csv", "k,id\n2,1\n1,2\n3,x\n");
    fx.write_work_file("m.schema.json", R"({"variables": {"k": {"type": "numeric"}, "id": {"type": "numeric"}}})");
    auto by = by_list(fx, "m", {"k"});
    std::string error;
    host::DataSet *ds = fx.session().data().open_input("m", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    ds->by = &by;
    EXPECT_EQ(host::reader_of(*ds, &error), nullptr);
    EXPECT_NE(error.find("data set m cannot be read: file "), std::string::npos) << error;
    EXPECT_NE(error.find("m.csv, line 4, column 2 (id): 'x' is not a number"), std::string::npos) << error;
    fx.session().data().end_step();
}

}  // namespace
