// BY groups, read lists and the small services, through the host context.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "module/host_abi.h"
#include "tests/datasets/groups_support.h"

namespace {

using dstest::by_list;
using dstest::read_groups;

// Substring test used on the log, which holds every message of the fixture so far.
bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// All by lists are built before any step runs, and every case reads "id" so the groups show which
// observations they hold.
TEST(ByGroups, GroupsOfSortedData)
{
    dmtest::HostFixture fx;
    fx.write_work_file("g.csv", "sex,age,id\nF,30,1\nF,31,2\nM,25,3\nM,26,4\nM,27,5\n");
    fx.write_work_file("d.csv", "sex,age,id\nM,30,1\nF,31,2\nF,25,3\n");
    fx.write_work_file("n.csv", "sex,age,id\nF,30,1\nM,31,2\nF,25,3\nF,26,4\n");
    // Two BY variables: a new group starts whenever either value changes, so a=1 splits into b=3
    // and b=4.
    fx.write_work_file("two.csv", "a,b,id\n1,3,1\n1,3,2\n1,4,3\n2,1,4\n");
    // Numbers sort by value and group by their formatted text: 1.2 and 1.4
    // are both " 1" in a width of 2.
    fx.write_work_file("f.csv", "x,id\n._,1\n.,2\n.A,3\n1.2,4\n1.4,5\n2,6\n10,7\n");
    // The format 2.0 makes groups follow the formatted text: 1.2 and 1.4 both become " 1" and form
    // x=1:4,5, while 10 fills both places as "10". The missing values ._, . and .A each form their
    // own group.
    fx.write_work_file("f.schema.json", R"({"variables": {"x": {"format": "2.0"}}})");

    auto g = by_list(fx, "g", {"sex"});
    auto g2 = by_list(fx, "g", {"sex", "age"});
    // d.csv stores M before F, which is the order DESCENDING sex expects, so no sorting is needed.
    auto d = by_list(fx, "d", {"-sex"});
    // With NOTSORTED, each change of value starts a group, so F appears twice in
    // "sex=F:1|sex=M:2|sex=F:3,4".
    auto n = by_list(fx, "n", {"sex"}, true);
    auto two = by_list(fx, "two", {"a", "b"});
    auto f = by_list(fx, "f", {"x"});
    struct Case {
        const char *name;
        const host::parser::ByList *by;
        const char *groups;
    } cases[] = {
        {"g", &g, "sex=F:1,2|sex=M:3,4,5"},
        {"g", nullptr, ":1,2,3,4,5"},
        {"g", &g2, "sex=F age=30:1|sex=F age=31:2|sex=M age=25:3|sex=M age=26:4|sex=M age=27:5"},
        {"d", &d, "sex=M:1|sex=F:2,3"},
        {"n", &n, "sex=F:1|sex=M:2|sex=F:3,4"},
        {"two", &two, "a=1 b=3:1,2|a=1 b=4:3|a=2 b=1:4"},
        {"f", &f, "x=._:1|x=.:2|x=.A:3|x=1:4,5|x=2:6|x=10:7"},
    };
    // One fixture serves every case, so the log builds up across them; the BY-line check below
    // looks at all of it.
    for (const Case &c : cases) {
        dstest::Outcome out = read_groups(fx, c.name, c.by, "id");
        EXPECT_EQ(out.code, 0) << c.name << "\n" << fx.log();
        EXPECT_EQ(out.groups, c.groups) << c.name;
    }
    // The BY line is expected alone on a log line, between newlines.
    EXPECT_TRUE(contains(fx.log(), "\nsex=M\n")) << "a BY line is logged before each group";
}

// Data not stored in BY order come sorted, stably, with a NOTE; the groups
// are what the same data sorted by hand give (the expected texts below).
// Missing values sort first (last when DESCENDING), as in sorted data.
TEST(ByGroups, UnsortedDataAreReadInByOrder)
{
    // In "missing numbers descending", . at observation 2 may follow 2, but .A at observation 3
    // ranks above . and breaks the order, so the NOTE names observation 3. In "texts bytewise",
    // the empty text sorts first, 'B' comes before 'a', and "b " groups with "b".
    struct Case {
        const char *name;
        const char *csv;
        std::vector<std::string> by;
        bool notsorted;
        const char *value;
        const char *groups;
        const char *note;  // the place named by the NOTE; null: no NOTE
    } cases[] = {
        {"F M F", "sex,id\nF,1\nM,2\nF,3\n", {"sex"}, false, "id", "sex=F:1,3|sex=M:2",
         "sex: observation 3 (sex=F) follows observation 2 (sex=M)"},
        {"descending", "sex,id\nF,1\nM,2\nF,3\n", {"-sex"}, false, "id", "sex=M:2|sex=F:1,3",
         "sex (DESCENDING): observation 2 (sex=M) follows observation 1 (sex=F)"},
        {"NOTSORTED keeps the stored order", "sex,id\nF,1\nM,2\nF,3\n", {"sex"}, true, "id",
         "sex=F:1|sex=M:2|sex=F:3", nullptr},
        {"inner variable", "a,b,id\n1,2,1\n1,1,2\n", {"a", "b"}, false, "id", "a=1 b=1:2|a=1 b=2:1",
         "b: observation 2 (b=1) follows observation 1 (b=2)"},
        {"inner variable descending", "a,b,id\n2,1,1\n1,3,2\n1,4,3\n1,3,4\n", {"a", "-b"}, false, "id",
         "a=1 b=4:3|a=1 b=3:2,4|a=2 b=1:1", "a: observation 2 (a=1) follows observation 1 (a=2)"},
        {"missing numbers", "x,id\n2,1\n.,2\n.A,3\n1,4\n._,5\n,6\n-1,7\n2,8\n", {"x"}, false, "id",
         "x=._:5|x=.:2,6|x=.A:3|x=-1:7|x=1:4|x=2:1,8", "x: observation 2 (x=.) follows observation 1 (x=2)"},
        {"missing numbers descending", "x,id\n2,1\n.,2\n.A,3\n1,4\n._,5\n,6\n-1,7\n2,8\n", {"-x"}, false,
         "id", "x=2:1,8|x=1:4|x=-1:7|x=.A:3|x=.:2,6|x=._:5",
         "x (DESCENDING): observation 3 (x=.A) follows observation 2 (x=.)"},
        {"texts bytewise, blanks and empty first", "s,id\nb,1\n,2\na,3\nb ,4\nB,5\n", {"s"}, false, "id",
         "s=:2|s=B:5|s=a:3|s=b:1,4", "s: observation 2 (s=) follows observation 1 (s=b)"},
        // Quoted line breaks, a blank line, CRLF and no line end at the end:
        // each record is read back whole from where it starts.
        {"records read back whole", "k,t,id\r\n2,\"x\r\ny\",1\r\n\r\n1,\"p,q\",2\r\n2,z,3\r\n1,w,4", {"k"}, false,
         "t", "k=1:p,q,w|k=2:x\r\ny,z", "k: observation 2 (k=1) follows observation 1 (k=2)"},
        // Sorted as the reader checks it (1.4 and 1.2 are one group, " 1"):
        // nothing moves, not even inside the group.
        {"sorted by formatted groups", "x,id\n1.4,1\n1.2,2\n2,3\n", {"x"}, false, "id", "x=1:1,2|x=2:3", nullptr},
        {"already sorted", "sex,id\nF,1\nF,2\nM,3\n", {"sex"}, false, "id", "sex=F:1,2|sex=M:3", nullptr},
    };
    // Each case gets a fresh fixture, so the NOTE checks see only that case's log.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dmtest::HostFixture fx;
        fx.write_work_file("d.csv", c.csv);
        // The format schema is written only when the header starts with "x,", which covers the
        // missing-number and formatted-group cases.
        if (std::string(c.csv).rfind("x,", 0) == 0)
            fx.write_work_file("d.schema.json", R"({"variables": {"x": {"format": "2.0"}}})");
        auto by = by_list(fx, "d", c.by, c.notsorted);
        dstest::Outcome out = read_groups(fx, "d", &by, c.value);
        EXPECT_EQ(out.code, 0) << fx.log();
        EXPECT_EQ(out.groups, c.groups);
        std::string names;
        for (const std::string &v : c.by)
            names += (names.empty() ? "" : " ") + (v[0] == '-' ? "DESCENDING " + v.substr(1) : v);
        std::string note = "NOTE: The observations of data set d are read sorted by " + names +
                           ", as they are not stored in that order (BY variable " + (c.note ? c.note : "") +
                           "). Add NOTSORTED to the BY statement to read them as stored.\n";
        // With no expected place, the log must not mention sorting at all. This covers NOTSORTED,
        // already sorted data, and data sorted only by their formatted groups.
        if (c.note)
            EXPECT_TRUE(contains(fx.log(), note)) << fx.log();
        else
            EXPECT_FALSE(contains(fx.log(), "are read sorted")) << fx.log();
        EXPECT_FALSE(contains(fx.log(), "ERROR")) << fx.log();
    }
}

// With no BY list, the whole file is a single group, and the unclosed quote is met while counting
// it.
TEST(ByGroups, MalformedRecordFoundWhileReadingEndsTheStep)
{
    dmtest::HostFixture fx;
    // Everything declared, so opening does not scan and reading meets the
    // broken record.
    fx.write_work_file("m.csv", "id,x\n1,a\n2,b\n3,\"c\n");
    fx.write_work_file("m.schema.json",
                       R"({"variables": {"id": {"type": "numeric"}, "x": {"type": "character", "length": 4}}})");
    dstest::Outcome out = read_groups(fx, "m", nullptr, "id");
    // The step code is that of the data error, not the 0 the procedure would pass, because the
    // step ends inside a host call.
    EXPECT_EQ(out.code, 2000);
    EXPECT_TRUE(contains(fx.log(), "line 4: a quoted field that starts on this line is never closed")) << fx.log();
}

// Layout of buf: name raw in 0..5, score raw in 8..15, score formatted in 16..27, code formatted
// in 28..39, and guard bytes 40..47 that no entry targets.
TEST(ReadLists, RawAndFormattedValuesLandInPlace)
{
    dmtest::HostFixture fx;
    fx.write_work_file("r.csv", "name,score,code\nab,2.5,1\nlonger,.B,2\n");
    fx.write_work_file("r.schema.json", R"({"variables": {"code": {"format": {"1": "Yes", "2": "No"}}}})");
    int code = fx.run_step([&] {
        std::string error;
        host::DataSet *ds = fx.session().data().open_input("r", false, &error);
        ASSERT_NE(ds, nullptr) << error;
        // name raw (6 bytes), score raw, score formatted (12), code formatted (12)
        char buf[48];
        std::memset(buf, '#', sizeof buf);
        void *list = nullptr;
        ASSERT_EQ(host_readlist_create(ds, 4, &list), 0);
        ASSERT_EQ(host_readlist_add(list, 1, 0, buf, 6, HOST_READ_RAW, 0, 0), 0);
        ASSERT_EQ(host_readlist_add(list, 2, 0, buf + 8, 8, HOST_READ_RAW, 0, 0), 0);
        ASSERT_EQ(host_readlist_add(list, 2, 0, buf + 16, 12, HOST_READ_FORMATTED, 0, 0), 0);
        ASSERT_EQ(host_readlist_add(list, 3, 0, buf + 28, 12, HOST_READ_FORMATTED, 0, 0), 0);
        // Variables are numbered from 1 and r has three, so 4 is rejected. The rejected adds do
        // not stop the four good entries from working.
        EXPECT_NE(host_readlist_add(list, 4, 0, buf, 8, HOST_READ_RAW, 0, 0), 0) << "no variable 4";
        EXPECT_NE(host_readlist_add(list, 1, 0, buf, 8, 5, 0, 0), 0) << "no mode 5";
        ASSERT_EQ(host_readlist_close(list), 0);
        // Once the list is closed, adds are refused.
        EXPECT_NE(host_readlist_add(list, 1, 0, buf, 8, HOST_READ_RAW, 0, 0), 0) << "the list is closed";
        // Without a BY list there is one group: host_next_by_group returns a positive value once,
        // and 0 after the data end.
        ASSERT_GT(host_next_by_group(ds), 0);
        const void *record = nullptr;
        ASSERT_EQ(host_read_next(ds, &record), 0);
        ASSERT_EQ(host_readlist_fetch(list, record), 0);
        double score;
        std::memcpy(&score, buf + 8, 8);
        // The 6-byte raw text is "ab" padded with blanks. Bytes 6 and 7 keep their '#', so nothing
        // was written past the entry's length.
        EXPECT_EQ(std::string(buf, 8), "ab    ##");
        EXPECT_EQ(score, 2.5);
        // Formatted numbers are right-aligned in the 12 bytes, while the user format for code maps
        // 1 to "Yes", left-aligned and padded with blanks.
        EXPECT_EQ(std::string(buf + 16, 12), "         2.5");
        EXPECT_EQ(std::string(buf + 28, 12), "Yes         ");
        EXPECT_EQ(std::string(buf + 40, 8), "########");
        ASSERT_EQ(host_read_next(ds, &record), 0);
        ASSERT_EQ(host_readlist_fetch(list, record), 0);
        std::memcpy(&score, buf + 8, 8);
        EXPECT_EQ(std::string(buf, 6), "longer");
        // The raw double of .B still carries its missing kind, and its formatted text is ".B",
        // right-aligned.
        EXPECT_EQ(host::missing_kind(score), 'B');
        EXPECT_EQ(std::string(buf + 16, 12), "          .B");
        EXPECT_EQ(std::string(buf + 28, 12), "No          ");
        ASSERT_EQ(host_read_next(ds, &record), 0);
        // The end of the data is a zero return with a null record, not an error code.
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(host_next_by_group(ds), 0);
        host_end_procedure(0, 0);
    });
    EXPECT_EQ(code, 0) << fx.log();
}

TEST(ReadLists, TextsAreCutOrBlankPaddedToEveryLength)
{
    // Lengths around the unit sizes the copy treats apart (under 8, 8, to
    // 16, past 16), each with texts shorter, as long as and longer than it;
    // guard bytes between the places show that nothing is written past one.
    dmtest::HostFixture fx;
    const std::vector<std::string> texts = {"a", "abc", "abcdefg", "abcdefgh", "abcdefghijklmnop",
                                            "abcdefghijklmnopqrst"};
    std::string csv = "t,id\n";
    for (size_t r = 0; r < texts.size(); ++r)
        csv += texts[r] + "," + std::to_string(r + 1) + "\n";
    fx.write_work_file("p.csv", csv);
    // The lengths sit below 8, at 8, up to 16 and beyond it, and the texts run from 1 to 20 bytes,
    // so every one is cut, fits or is padded somewhere.
    const int lengths[] = {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24};
    int code = fx.run_step([&] {
        // host_end_procedure leaves by a long jump: the vectors go first
        {
            std::string error;
            host::DataSet *ds = fx.session().data().open_input("p", false, &error);
            ASSERT_NE(ds, nullptr) << error;
            std::vector<size_t> at;
            size_t total = 0;
            for (int len : lengths) {
                at.push_back(total);
                // Each place takes its length plus 2 guard bytes: lengths 1 and 2 start at 0 and
                // 3, and the third place starts at 7.
                total += static_cast<size_t>(len) + 2;
            }
            std::vector<char> buf(total);
            void *list = nullptr;
            ASSERT_EQ(host_readlist_create(ds, static_cast<int>(at.size()), &list), 0);
            for (size_t i = 0; i < at.size(); ++i)
                ASSERT_EQ(host_readlist_add(list, 1, 0, buf.data() + at[i], lengths[i], HOST_READ_RAW, 0, 0), 0);
            ASSERT_EQ(host_readlist_close(list), 0);
            ASSERT_GT(host_next_by_group(ds), 0);
            for (const std::string &text : texts) {
                // The buffer is refilled with '#' before every fetch, so bytes left from the
                // previous row cannot pass the checks.
                std::memset(buf.data(), '#', buf.size());
                const void *record = nullptr;
                ASSERT_EQ(host_read_next(ds, &record), 0);
                ASSERT_NE(record, nullptr);
                ASSERT_EQ(host_readlist_fetch(list, record), 0);
                for (size_t i = 0; i < at.size(); ++i) {
                    const auto len = static_cast<size_t>(lengths[i]);
                    // The expected value is cut to the length and then padded with blanks: "abc"
                    // in 2 bytes is "ab", and in 5 bytes it is "abc  ".
                    std::string want = text.substr(0, len);
                    want.resize(len, ' ');
                    EXPECT_EQ(std::string(buf.data() + at[i], len + 2), want + "##")
                        << "'" << text << "' in " << len << " bytes";
                }
            }
        }
        host_end_procedure(0, 0);
    });
    EXPECT_EQ(code, 0) << fx.log();
}

TEST(DataServices, DescriptorsAttributesAndRequests)
{
    dmtest::HostFixture fx;
    fx.write_work_file("v.csv", "id,city,w\n1,Rome,2\n");
    // The schema's type "est" comes back as "EST     ", upper case and blank-padded to 8; a data
    // set with no schema reports "DATA    ".
    fx.write_work_file("v.schema.json",
                       R"({"type": "est", "variables": {"w": {"label": "Weight", "format": "6.1"}}})");
    fx.write_work_file("plain.csv", "a\n1\n");
    int code = fx.run_step([&] {
        std::string error;
        host::DataSet *ds = fx.session().data().open_input("v", false, &error);
        host::DataSet *plain = fx.session().data().open_input("plain", false, &error);
        host::DataSet *out = fx.session().data().open_output("o", false, &error);
        ASSERT_TRUE(ds && plain && out) << error;
        host_vardesc d;
        struct Want {
            int number, type, length, format_width;
            const char *name, *label;
        } want[] = {{1, HOST_VAR_NUMERIC, 8, 12, "id", ""},
                    {2, HOST_VAR_CHARACTER, 4, 0, "city", ""},
                    {3, HOST_VAR_NUMERIC, 8, 6, "w", "Weight"}};
        for (const Want &w : want) {
            ASSERT_EQ(host_varinfo(ds, w.number, &d), 0);
            EXPECT_EQ(d.type, w.type);
            EXPECT_EQ(d.length, w.length);
            EXPECT_EQ(d.format_width, w.format_width);
            EXPECT_EQ(std::string(d.name, static_cast<size_t>(d.name_length)), w.name);
            EXPECT_EQ(d.label_length, static_cast<int>(std::strlen(w.label)));
            EXPECT_STREQ(d.label, w.label);
        }
        // Variable numbers run from 1 to the count, so both 0 and 4 fail.
        EXPECT_NE(host_varinfo(ds, 4, &d), 0);
        EXPECT_NE(host_varinfo(ds, 0, &d), 0);
        char type[8];
        ASSERT_EQ(host_data_attribute(ds, HOST_ATTR_TYPE, type), 0);
        EXPECT_EQ(std::string(type, 8), "EST     ");
        ASSERT_EQ(host_data_attribute(plain, HOST_ATTR_TYPE, type), 0);
        EXPECT_EQ(std::string(type, 8), "DATA    ");
        int ready = -1;
        ASSERT_EQ(host_data_attribute(out, HOST_ATTR_READY, &ready), 0);
        EXPECT_EQ(ready, 0) << "an output data set has nothing to read";
        int32_t vars[] = {1, 3};
        // A formatted-value request is accepted for existing variables and refused when any number
        // is out of range.
        EXPECT_EQ(host_data_request(ds, HOST_REQUEST_FORMATTED, vars, 2), 0);
        int32_t bad[] = {9};
        EXPECT_NE(host_data_request(ds, HOST_REQUEST_FORMATTED, bad, 1), 0);
        // 65 is not a position the service accepts.
        EXPECT_NE(host_data_position(ds, 65), 0);
        host_end_procedure(0, 0);
    });
    EXPECT_EQ(code, 0) << fx.log();
}

TEST(DataServices, AFileEmptiedAfterItsDictionaryIsNotReady)
{
    dmtest::HostFixture fx;
    fx.write_work_file("gone.csv", "a\n1\n");
    int code = fx.run_step([&] {
        std::string error;
        host::DataSet *ds = fx.session().data().open_input("gone", false, &error);
        ASSERT_NE(ds, nullptr) << error;
        // emptied in place: the file the dictionary came from has no header
        // any more (a file replaced or removed by name is still read whole)
        std::ofstream(fx.work_dir() + "/gone.csv", std::ios::trunc);
        int ready = -1;
        ASSERT_EQ(host_data_attribute(ds, HOST_ATTR_READY, &ready), 0);
        EXPECT_EQ(ready, 0);
        host_end_procedure(0, 0);
    });
    // the error fails the step although the procedure ended it with 0
    EXPECT_EQ(code, 1012);
    EXPECT_TRUE(contains(fx.log(), "ERROR: data set gone cannot be read: file " + fx.work_dir() +
                                         "/gone.csv has lost its header line"))
        << fx.log();
}

TEST(DataServices, AFileRemovedAfterItsDictionaryIsStillRead)
{
    dmtest::HostFixture fx;
    fx.write_work_file("gone.csv", "a\n1\n");
    int code = fx.run_step([&] {
        std::string error;
        host::DataSet *ds = fx.session().data().open_input("gone", false, &error);
        ASSERT_NE(ds, nullptr) << error;
        // Removing the file by name, unlike emptying it, leaves the data set readable, and READY
        // stays 1.
        std::remove((fx.work_dir() + "/gone.csv").c_str());
        int ready = -1;
        ASSERT_EQ(host_data_attribute(ds, HOST_ATTR_READY, &ready), 0);
        EXPECT_EQ(ready, 1);
        host_end_procedure(0, 0);
    });
    EXPECT_EQ(code, 0) << fx.log();
}

TEST(TextServices, NumbersNamesAndMessages)
{
    dmtest::HostFixture fx;
    int code = fx.run_step([&] {
        char text[13] = {};
        // Integers are right-aligned in the given width. A value that does not fit, such as 12345
        // in 4 places, fills the width with '*'.
        host_int_to_text(42, 12, text);
        EXPECT_EQ(std::string(text, 12), "          42");
        host_int_to_text(-7, 3, text);
        EXPECT_EQ(std::string(text, 3), " -7");
        host_int_to_text(12345, 4, text);
        EXPECT_EQ(std::string(text, 4), "****");
        struct Name {
            const char *prefix;
            int length;
            long number;
            const char *name;
        } names[] = {{"Dim", -1, 1, "Dim1    "},     {"Contr", -1, 12, "Contr12 "}, {"SqCos", -1, 1234, "SqCos123"},
                     {"Row    ", 7, 5, "Row5    "}, {"Rowxyz", 3, 10, "Row10   "},  {"", 0, 123456789, "12345678"}};
        for (const Name &n : names) {
            char out[8];
            int len = host_numbered_name(n.prefix, n.length, n.number, out);
            EXPECT_EQ(std::string(out, 8), n.name) << n.prefix;
            // The return value is the name's length without its blank padding.
            EXPECT_EQ(len, static_cast<int>(std::string(n.name).find_last_not_of(' ') + 1));
        }
        const char *t = nullptr;
        int len = 0;
        // Message texts are looked up by a pair of numbers and returned as a pointer and a length,
        // not as a NUL-terminated copy.
        ASSERT_EQ(host_message_text(344, 144, &t, &len), 0);
        EXPECT_EQ(std::string(t, static_cast<size_t>(len)), "Row");
        ASSERT_EQ(host_message_text(344, 140, &t, &len), 0);
        EXPECT_EQ(std::string(t, static_cast<size_t>(len)), "Sum");
        // An entry that does not exist gives a nonzero return.
        EXPECT_NE(host_message_text(344, 9999, &t, &len), 0);
        host_end_procedure(0, 0);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
