// CSV records, headers, dictionaries and schemas.
#include <gtest/gtest.h>

#include <sstream>

#include "host/data/csv.h"
#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "tests/support/module_harness.h"

namespace {

// Opens the named data set through the session and returns the error text open_input filled in. On
// success it returns "(opened)" instead, so a case that expected a message fails showing that word
// rather than an empty string.
std::string open_error(dmtest::HostFixture &fx, const std::string &name)
{
    std::string error;
    host::DataSet *ds = fx.session().data().open_input(name, false, &error);
    return ds ? std::string("(opened)") : error;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST(CsvRecords, LineEndingsBomAndLineNumbers)
{
    std::istringstream in("\xEF\xBB\xBFid,x\r\n1,\"a\r\nb\"\r2,c\n\n3,d");
    host::CsvReader reader(in);
    std::vector<std::string> f;
    std::string error;
    struct Want {
        long line;
        std::vector<std::string> fields;
    } want[] = {{1, {"id", "x"}}, {2, {"1", "a\r\nb"}}, {4, {"2", "c"}}, {5, {""}}, {6, {"3", "d"}}};
    for (const Want &w : want) {
        ASSERT_EQ(reader.next(&f, &error), 1) << error;
        EXPECT_EQ(reader.record_line(), w.line);
        EXPECT_EQ(f, w.fields);
    }
    // After the last record next returns 0, which marks the end of input as distinct from an
    // error.
    EXPECT_EQ(reader.next(&f, &error), 0);
}

// Records of every form (plain, CRLF, lone CR, quoted with a line break, a
// quote inside unquoted text, blank) in a file long enough that records of
// each form straddle the reader's buffer boundaries at many offsets; fields,
// line numbers and marks must come out as written.
TEST(CsvRecords, EveryFormAcrossBufferBoundaries)
{
    std::string text;
    std::vector<std::pair<long, std::vector<std::string>>> want;
    // Counts the physical line each record starts on. The quoted form holds one line break, so it
    // advances the count by two.
    long line = 1;
    for (int i = 0; i < 40000; ++i) {
        // The pad runs from 0 to 6 bytes (i % 7), so record lengths keep changing and the buffer
        // boundary falls at a different offset within each form.
        std::string k = std::to_string(i), pad(static_cast<size_t>(i % 7), 'v');
        switch (i % 6) {
        case 0:
            text += k + "," + pad + "\n";
            want.push_back({line++, {k, pad}});
            break;
        case 1:
            text += k + "," + pad + "\r\n";
            want.push_back({line++, {k, pad}});
            break;
        case 2:
            text += k + ",x" + pad + "\r";
            want.push_back({line++, {k, "x" + pad}});
            break;
        case 3:
            text += "\"a,\n" + pad + "\"," + k + "\n";
            want.push_back({line, {"a,\n" + pad, k}});
            line += 2;
            break;
        case 4:
            // A quote inside an unquoted field is ordinary text, and the trailing delimiter makes
            // a third, empty field.
            text += "x\"" + pad + "," + k + ",\n";
            want.push_back({line++, {"x\"" + pad, k, ""}});
            break;
        default:
            // A blank line reads as one empty field, not as no record.
            text += "\n";
            want.push_back({line++, {""}});
            break;
        }
    }
    // 4 << 16 is 262144 bytes, so the reader has to refill its buffer many times over the run.
    ASSERT_GT(text.size(), size_t{4} << 16);
    std::istringstream in(text);
    host::CsvReader reader(in);
    std::vector<std::string> f;
    std::string error;
    // Pairs a record index with the mark taken just before reading that record, so seeking to the
    // mark must give back that very record.
    std::vector<std::pair<size_t, host::CsvReader::Mark>> marks;
    for (size_t r = 0; r < want.size(); ++r) {
        if (r % 997 == 0)
            marks.push_back({r, reader.mark()});
        ASSERT_EQ(reader.next(&f, &error), 1) << error << " at record " << r;
        ASSERT_EQ(reader.record_line(), want[r].first) << r;
        ASSERT_EQ(f, want[r].second) << r;
    }
    EXPECT_EQ(reader.next(&f, &error), 0);
    // The seeks happen only after end of input. Each one must restore the line count as well as
    // the position, since record_line is checked again.
    for (const auto &[r, mark] : marks) {
        ASSERT_TRUE(reader.seek(mark));
        ASSERT_EQ(reader.next(&f, &error), 1) << error;
        EXPECT_EQ(reader.record_line(), want[r].first) << r;
        EXPECT_EQ(f, want[r].second) << r;
    }
}

// Plain records are split sixteen bytes at a time: fields of every length
// up to past two such steps, any delimiter, non-ASCII bytes anywhere in a
// record or only in the record after it (within the same sixteen bytes).
// The views must be the fields, and a record is reported as ASCII exactly
// when all of its own bytes are.
TEST(CsvRecords, PlainRecordsSplitSixteenBytesAtATime)
{
    for (char delimiter : {',', ';', '\t'}) {
        SCOPED_TRACE(std::string("delimiter ") + (delimiter == '\t' ? "tab" : std::string(1, delimiter)));
        std::string text;
        std::vector<std::vector<std::string>> want;
        std::vector<bool> ascii;
        for (int i = 0; i < 6000; ++i) {
            std::vector<std::string> fields;
            for (int k = 0; k < 1 + i % 3; ++k) {
                // Field lengths run from 0 to 40 bytes, past two 16-byte steps, and each field of
                // a record uses its own letter. For example, i = 1 gives fields "aaaaaaa" (7) and
                // "b" repeated 20 times.
                std::string f(static_cast<size_t>((i * 7 + k * 13) % 41), static_cast<char>('a' + k));
                fields.push_back(f);
            }
            // every 5th record a non-ASCII byte at a position that cycles through its fields
            bool plain = i % 5 != 0;
            if (!plain) {
                // The field picked is (i / 5) modulo the field count, and the byte goes in at i %
                // 19, clamped to the field's end. The inserted text is either a two-byte UTF-8
                // sequence or the single byte 0xFF.
                std::string &f = fields[static_cast<size_t>(i / 5) % fields.size()];
                const char *odd = i % 2 ? "\xC3\xA9" : "\xFF";
                f.insert(std::min(f.size(), static_cast<size_t>(i % 19)), odd);
            }
            std::string record;
            for (size_t k = 0; k < fields.size(); ++k)
                record += (k ? std::string(1, delimiter) : "") + fields[k];
            // a lone empty field would be a blank line
            if (record.empty()) {
                // For example, i = 123 has one field of length (123 * 7) % 41 = 0 and no inserted
                // byte, so its record would be empty.
                fields[0] = "z";
                record = "z";
            }
            // Every fourth record ends in CRLF, so the CR must be dropped rather than kept in the
            // last field.
            text += record + (i % 4 == 3 ? "\r\n" : "\n");
            want.push_back(fields);
            ascii.push_back(plain);
        }
        std::istringstream in(text);
        host::CsvReader reader(in, delimiter);
        std::vector<std::string_view> views;
        std::string error;
        size_t in_buffer = 0;
        for (size_t r = 0; r < want.size(); ++r) {
            ASSERT_EQ(reader.next(&views, &error), 1) << error << " at record " << r;
            ASSERT_EQ(std::vector<std::string>(views.begin(), views.end()), want[r]) << r;
            // ASCII is claimed only for views that point into the reader's buffer. Records read
            // the other way must report false even when all their bytes are ASCII.
            if (reader.views_in_buffer()) {
                ++in_buffer;
                EXPECT_EQ(reader.views_ascii(), ascii[r]) << r;
            } else {
                EXPECT_FALSE(reader.views_ascii()) << r;
            }
        }
        EXPECT_EQ(reader.next(&views, &error), 0);
        // Only records that straddle the buffer's end are read another way.
        EXPECT_GT(in_buffer, want.size() - 10);
    }
}

TEST(CsvRecords, MarksComeBack)
{
    std::istringstream in("a\n1\n2\n3\n");
    host::CsvReader reader(in);
    std::vector<std::string> f;
    std::string error;
    reader.next(&f, &error);
    reader.next(&f, &error);
    host::CsvReader::Mark m = reader.mark();
    reader.next(&f, &error);
    reader.next(&f, &error);
    ASSERT_TRUE(reader.seek(m));
    ASSERT_EQ(reader.next(&f, &error), 1);
    EXPECT_EQ(f[0], "2");
    EXPECT_EQ(reader.record_line(), 3);
}

TEST(CsvDictionary, MalformedFilesNameTheLine)
{
    dmtest::HostFixture fx;
    struct Case {
        const char *content;
        const char *says;
    } cases[] = {
        {"a,b\n1,2\n3,\"x\n4,5\n", "line 3: a quoted field that starts on this line is never closed"},
        {"a,b\n1,2\n3\n", "line 3 has 1 field, but the header names 2 variables"},
        {"a,b\n\"x\ny\",2\n3,4,5\n", "line 4 has 3 fields"},
        {"a,b\r\n1,2\r\n3\r\n", "line 3 has 1 field"},
        {"a,b\n\"x\"y,2\n", "line 2: field 1 has text after its closing quote"},
        {"", "is empty: a CSV file starts with a header line naming the variables"},
        {"\n\n", "there is no header line naming the variables"},
        {"a,b\n", "has a header line but no records"},
        {"name\nSmith, John\n", "line 2 has 2 fields, but the header names 1 variables"},
        {"a,b\r\n\r\n\r\n", "has a header line but no records"},
    };
    int k = 0;
    for (const Case &c : cases) {
        std::string name = "bad" + std::to_string(++k);
        fx.write_work_file(name + ".csv", c.content);
        std::string error = open_error(fx, name);
        EXPECT_TRUE(contains(error, c.says)) << c.content << " -> " << error;
        EXPECT_TRUE(contains(error, name + ".csv")) << error;
    }
}

// The header starts with a byte order mark, and its quoted last cell unquotes to we"ird. Length 3
// comes from the longest cell, "zzz". The code column holds .A, ._, an empty cell and 7, and stays
// numeric, while .AB in the last column makes it text.
TEST(CsvDictionary, TypesNamesAndSpecialMissing)
{
    dmtest::HostFixture fx;
    fx.write_work_file("d.csv",
                       "\xEF\xBB\xBFid,my var,code,\"we\"\"ird\"\n1,x,.A,1\n2,yy,._,.AB\n3,zzz,,\n4,,7,2\n");
    std::string error;
    host::DataSet *ds = fx.session().data().open_input("d", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    ASSERT_EQ(ds->vars.size(), 4u);
    EXPECT_EQ(ds->vars[0].name, "id");
    EXPECT_TRUE(ds->vars[0].numeric);
    EXPECT_EQ(ds->vars[1].name, "my_var") << "a header that is no name gets one";
    EXPECT_EQ(ds->vars[1].header, "my var");
    EXPECT_FALSE(ds->vars[1].numeric);
    EXPECT_EQ(ds->vars[1].length, 3);
    EXPECT_TRUE(ds->vars[2].numeric) << "special missing values keep a column numeric";
    EXPECT_EQ(ds->vars[3].name, "we_ird");
    EXPECT_FALSE(ds->vars[3].numeric) << ".AB is text";
    // find ignores case and also accepts the original header text, here "MY VAR" for my_var.
    EXPECT_EQ(ds->find("MY VAR"), &ds->vars[1]) << "the header's text still finds it";
    // A name that is not plain is written as a quoted name literal, with an inner quote doubled,
    // as "it's" shows below.
    EXPECT_EQ(host::written_name("my var"), "'my var'n");
    EXPECT_TRUE(host::is_plain_name("_a1"));
    EXPECT_FALSE(host::is_plain_name("1a"));
    EXPECT_EQ(host::written_name("it's"), "'it''s'n");
}

// The schema key "CITY" matches the header city regardless of case, and the type "corr" is kept as
// "CORR". The label key "2.0" is stored as "2". The width 14 is the length of "Agree strongly",
// the longest label. zip is declared character, so 00123 keeps its zeros, with length 5 taken from
// the cells. A format "10.2" becomes a Number format of width 10, and a bare 6 gives width 6.
TEST(CsvSchema, GivesTypesLabelsAndFormats)
{
    dmtest::HostFixture fx;
    fx.write_work_file("s.csv", "q1,income,city,zip\n1,1000.5,Rome,00123\n2,.,Oslo,04000\n");
    fx.write_work_file("s.schema.json", R"({
      "label": "Survey", "type": "corr",
      "variables": {
        "q1": {"type": "numeric", "label": "Question 1", "format": {"1": "Agree strongly", "2.0": "Agree"}},
        "income": {"format": "10.2"},
        "CITY": {"type": "character", "length": 10, "format": 6},
        "zip": {"type": "character"}
      }})");
    std::string error;
    host::DataSet *ds = fx.session().data().open_input("s", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    EXPECT_EQ(ds->label, "Survey");
    EXPECT_EQ(ds->type, "CORR");
    const host::Variable &q1 = ds->vars[0];
    EXPECT_EQ(q1.label, "Question 1");
    ASSERT_EQ(q1.format.kind, host::Format::Kind::Labels);
    EXPECT_EQ(q1.format.width, 14);
    EXPECT_EQ(q1.format.labels.at("2"), "Agree");
    EXPECT_EQ(ds->vars[1].format.kind, host::Format::Kind::Number);
    EXPECT_EQ(ds->vars[1].format.width, 10);
    EXPECT_EQ(ds->vars[2].length, 10);
    EXPECT_EQ(ds->vars[2].format.width, 6);
    EXPECT_FALSE(ds->vars[3].numeric) << "declared character although the cells are numbers";
    EXPECT_EQ(ds->vars[3].length, 5);
}

// Every case reuses the same two-column CSV under its own name, t1 to t8, so only the schema
// differs between them.
TEST(CsvSchema, ProblemsAreNamed)
{
    dmtest::HostFixture fx;
    struct Case {
        const char *schema;
        const char *says;
    } cases[] = {
        {R"({"variables": {"nope": {}}})", "describes variable nope, which the data set does not have"},
        {R"({"variables": {"a": {"lable": "x"}}})", "'lable' is not a key of a variable"},
        {R"({"variables": {"a": {"format": "8.9"}}})", "format '8.9' is not a width and decimals"},
        {R"({"variables": {"a": {"type": "date"}}})", "type must be"},
        {R"({"variables": {"a": {"format": {"x": "y"}}}})", "value label key 'x' is not a number"},
        {R"({"variables": [{"label": "no name"}]})", "needs a \"name\""},
        {R"({"type": "TOOLONGTYPE"})", "at most 8 characters"},
        {"{not json", "is not a JSON object"},
    };
    int k = 0;
    for (const Case &c : cases) {
        std::string name = "t" + std::to_string(++k);
        fx.write_work_file(name + ".csv", "a,b\n1,x\n");
        fx.write_work_file(name + ".schema.json", c.schema);
        std::string error = open_error(fx, name);
        EXPECT_TRUE(contains(error, c.says)) << c.schema << " -> " << error;
    }
}

TEST(CsvSchema, TextInANumericColumnNamesLineAndColumn)
{
    dmtest::HostFixture fx;
    // With a variable left to infer, the records are scanned when the data
    // set is opened.
    fx.write_work_file("p.csv", "name,score\na,1\nb,abc\n");
    fx.write_work_file("p.schema.json", R"({"variables": {"score": {"type": "numeric"}}})");
    EXPECT_TRUE(contains(open_error(fx, "p"),
                         "line 3, column 2 (score): 'abc' is not a number, but the variable is numeric"));

    // With everything declared, the scan is skipped and reading finds it.
    fx.write_work_file("f.csv", "name,score\na,1\nb,abc\n");
    fx.write_work_file("f.schema.json",
                       R"({"variables": [{"name": "name", "type": "character", "length": 4},
                                        {"name": "score", "type": "numeric"}]})");
    std::string error;
    host::DataSet *ds = fx.session().data().open_input("f", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    host::DataReader *reader = host::reader_of(*ds, &error);
    ASSERT_NE(reader, nullptr) << error;
    ASSERT_EQ(reader->next_group(&error), 1) << error;
    const host::Row *row = nullptr;
    ASSERT_EQ(reader->read(&row, &error), -1);
    EXPECT_TRUE(contains(error, "line 3, column 2 (score): 'abc' is not a number")) << error;
}

}  // namespace
