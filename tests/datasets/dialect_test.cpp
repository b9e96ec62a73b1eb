// CSV files as R and spreadsheets write them: delimiters, decimal commas,
// Latin-1, R's row names and NA, names that statements cannot write,
// workbooks, empty files; and the same rule for NA in SQLite tables.
#include <gtest/gtest.h>

#include <map>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "tests/support/module_harness.h"
#include "tests/support/r_exports.h"
#include "tests/support/sqlite_file.h"

namespace {

using dmtest::run_sql;

// A data set as text: its dictionary ("name:N" for a number, "name:C5" for a
// text of 5 bytes) and its rows ("SM,4,2/JM,4,3"; "." for a missing number).
struct Read {
    std::string dictionary;
    std::string rows;
    // Left empty when opening and reading succeed, and the tests assert exactly that.
    std::string error;
};

// Opens the data set and writes its dictionary in the form the struct describes. It then reads the
// rows of the first group only, numbers through shortest_number and texts as stored. If opening,
// getting a reader or starting the group fails, it returns early with the error set and the later
// parts left empty.
Read read_all(dmtest::HostFixture &fx, const std::string &name)
{
    Read out;
    host::DataSet *ds = fx.session().data().open_input(name, false, &out.error);
    if (!ds)
        return out;
    for (const host::Variable &v : ds->vars)
        out.dictionary += (out.dictionary.empty() ? "" : " ") + v.name + ":" +
                          (v.numeric ? std::string("N") : "C" + std::to_string(v.length));
    host::DataReader *reader = host::reader_of(*ds, &out.error);
    if (!reader || reader->next_group(&out.error) != 1)
        return out;
    for (;;) {
        const host::Row *row = nullptr;
        // A negative result is an error whose text is already in out.error; a null row ends the
        // group.
        if (reader->read(&row, &out.error) < 0 || !row)
            break;
        out.rows += out.rows.empty() ? "" : "/";
        for (size_t k = 0; k < ds->vars.size(); ++k)
            out.rows += (k ? "," : "") +
                        (ds->vars[k].numeric ? host::shortest_number(row->num[k]) : row->text[k]);
    }
    return out;
}

// The NOTE lines of the log, with the WORK directory written as {work}.
std::string notes(dmtest::HostFixture &fx)
{
    // Every occurrence of the WORK directory becomes {work}, so the expected notes do not depend
    // on the fixture's directory. The loop then keeps the lines that begin with "NOTE:", which is
    // what rfind at position 0 tests, including a last line with no newline.
    std::string log = fx.log(), out;
    size_t at;
    while ((at = log.find(fx.work_dir())) != std::string::npos)
        log.replace(at, fx.work_dir().size(), "{work}");
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind("NOTE:", 0) == 0)
            out += line + "\n";
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return out;
}

// Five rows with a row name first; _ROWNAME_ is C2 because each row name is two bytes.
const char kSmokeRows[] = "SM,4,2,3,2/JM,4,3,7,4/SE,25,10,12,4/JE,18,24,33,13/SC,10,6,7,2";
const char kSmokeDictionary[] = "_ROWNAME_:C2 none:N light:N medium:N heavy:N";
const char kRowNameNote[] =
    "NOTE: Variables of data set {name} renamed to names that statements can write: (blank) -> _ROWNAME_. A header "
    "text of up to 32 characters also works as a name literal, such as 'my.name'n.\n";

// Replaces only the first {name}; 6 is the length of "{name}".
std::string with_name(std::string text, const std::string &name)
{
    size_t at = text.find("{name}");
    if (at != std::string::npos)
        text.replace(at, 6, name);
    return text;
}

// Every published export of the table gives the data set of the clean file
// (the plain comma file with row names), and says what it found.
TEST(CsvDialects, RExportsGiveTheCleanDataSet)
{
    struct Case {
        const char *name;
        const char *content;
        const char *dictionary;
        const char *rows;
        std::string notes;
        // Must name a case listed earlier, because rows_of.at throws for a name not yet read.
        const char *same_as;   // the clean file whose rows it must give
    } cases[] = {
        {"plain", dmtest::kPlain, "none:N light:N medium:N heavy:N",
         "4,2,3,2/4,3,7,4/25,10,12,4/18,24,33,13/10,6,7,2", "", nullptr},
        {"rownames", dmtest::kRowNames, kSmokeDictionary, kSmokeRows, kRowNameNote, nullptr},
        {"semicolon", dmtest::kSemicolon, kSmokeDictionary, kSmokeRows,
         "NOTE: File {work}/semicolon.csv has its fields separated by semicolons; numbers are read with a decimal "
         "comma.\n" + std::string(kRowNameNote), "rownames"},
        {"tab", dmtest::kTab, kSmokeDictionary, kSmokeRows,
         "NOTE: File {work}/tab.csv has its fields separated by tabs.\n" + std::string(kRowNameNote), "rownames"},
        {"empty", dmtest::kRowNamesEmpty, kSmokeDictionary,
         "SM,4,2,3,2/JM,4,.,7,4/SE,25,10,12,4/JE,18,24,33,13/SC,10,6,7,2", kRowNameNote, nullptr},
        {"na", dmtest::kRowNamesNA, kSmokeDictionary, "SM,4,2,3,2/JM,4,.,7,4/SE,25,10,12,4/JE,18,24,33,13/SC,10,6,7,2",
         kRowNameNote, "empty"},
        {"halves", dmtest::kHalves, kSmokeDictionary,
         "SM,2,1,1.5,1/JM,2,1.5,3.5,2/SE,12.5,5,6,2/JE,9,12,16.5,6.5/SC,5,3,3.5,1", kRowNameNote, nullptr},
        {"halves2", dmtest::kSemicolonHalves, kSmokeDictionary,
         "SM,2,1,1.5,1/JM,2,1.5,3.5,2/SE,12.5,5,6,2/JE,9,12,16.5,6.5/SC,5,3,3.5,1",
         "NOTE: File {work}/halves2.csv has its fields separated by semicolons; numbers are read with a decimal "
         "comma.\n" + std::string(kRowNameNote), "halves"},
        {"utf8", dmtest::kUtf8, "x:C5 n:N", "Caf\xC3\xA9,1/Th\xC3\xA9,2", "", nullptr},
        {"latin1", dmtest::kLatin1, "x:C5 n:N", "Caf\xC3\xA9,1/Th\xC3\xA9,2",
         "NOTE: File {work}/latin1.csv is not UTF-8 text: it was read as Latin-1 (ISO 8859-1) and converted to "
         "UTF-8.\n", "utf8"},
        {"names", dmtest::kNames, "tea_time:C3 How:N how_2:N Cafe:N", "yes,1,3,5/no,2,4,6",
         "NOTE: Variables of data set names renamed to names that statements can write: 'tea.time' -> tea_time, "
         "'how' -> how_2, 'Caf\xC3\xA9' -> Cafe. A header text of up to 32 characters also works as a name literal, "
         "such as 'my.name'n.\n", nullptr},
    };
    // One fixture serves every case, so the log keeps growing. Taking the notes' length before
    // each read and comparing only what follows isolates the notes of that one case.
    dmtest::HostFixture fx;
    std::map<std::string, std::string> rows_of;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx.write_work_file(std::string(c.name) + ".csv", c.content);
        size_t before = notes(fx).size();
        Read r = read_all(fx, c.name);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.dictionary, c.dictionary);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(notes(fx).substr(before), with_name(c.notes, c.name));
        rows_of[c.name] = r.rows;
        if (c.same_as) {
            EXPECT_EQ(r.rows, rows_of.at(c.same_as));
        }
    }
}

// Text that is not UTF-8 far past the sample the delimiter is found from
// is still found by the scan, and the lengths are those of the converted
// text.
TEST(CsvDialects, Latin1FoundLateInTheFile)
{
    dmtest::HostFixture fx;
    // 20000 short lines push the Latin-1 byte 0xE9 past 1 << 16 = 65536 bytes. x is C6 because the
    // converted "Cafés" takes six bytes, é becoming two. The final row "Café" + "s,1" is eight
    // bytes long, which is why the last eight bytes are compared.
    std::string csv = "x,n\n";
    for (int i = 0; i < 20000; ++i)
        csv += "abcd," + std::to_string(i) + "\n";
    csv += "Caf\xE9s,1\n";
    ASSERT_GT(csv.size(), size_t{1} << 16);
    fx.write_work_file("late.csv", csv);
    Read r = read_all(fx, "late");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.dictionary, "x:C6 n:N");
    EXPECT_EQ(r.rows.substr(r.rows.size() - 8), "Caf\xC3\xA9s,1");
    EXPECT_NE(notes(fx).find("late.csv is not UTF-8 text"), std::string::npos) << fx.log();
}

// NA is a missing number in a column of numbers, a category in a column of
// texts; --na makes a text missing everywhere; the command line's
// delimiter and decimal mark win over what the file suggests.
TEST(CsvDialects, MissingMarkersAndCommandLineDialect)
{
    // A delimiter or decimal of 0 sets neither on the command line and leaves it to the file.
    struct Case {
        std::vector<std::string> na;
        char delimiter, decimal;
        const char *content;
        const char *dictionary;
        const char *rows;
    } cases[] = {
        {{}, 0, 0, "g,n\na,1\nNA,NA\nb,3\n", "g:C2 n:N", "a,1/NA,./b,3"},
        {{}, 0, 0, "n\nNA\n NA \n", "n:N", "./."},
        {{}, 0, 0, "n\nna\n1\n", "n:C2", "na/1"},
        {{"NA"}, 0, 0, "g,n\na,1\nNA,NA\nb,3\n", "g:C1 n:N", "a,1/,./b,3"},
        {{"n/a", "-"}, 0, 0, "g,n\nn/a,-\nb,n/a\n", "g:C1 n:N", ",./b,."},
        {{}, ';', 0, "a,b;c\n1,5;2\n", "a_b:N c:N", "1.5,2"},
        {{}, ';', '.', "a;c\n1,5;2\n", "a:C3 c:N", "1,5,2"},
        {{}, 0, ',', "a,c\n\"1,5\",2\n", "a:N c:N", "1.5,2"},
        {{}, 0, 0, "a,c\n\"1,5\",2\n", "a:C3 c:N", "1,5,2"},
        {{}, '|', 0, "a|c\n1|2\n", "a:N c:N", "1,2"},
        {{}, 0, '.', "a\tb\nr1\t1\t2\nr2\t3\t4\n", "_ROWNAME_:C2 a:N b:N", "r1,1,2/r2,3,4"},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        // Settings go to the fixture's constructor, so each case builds its own fixture from a
        // fresh copy of the test settings.
        host::Settings settings = dmtest::test_settings();
        settings.na_markers = c.na;
        settings.csv_delimiter = c.delimiter;
        settings.csv_decimal = c.decimal;
        dmtest::HostFixture fx(settings);
        std::string name = "m" + std::to_string(++k);
        fx.write_work_file(name + ".csv", c.content);
        Read r = read_all(fx, name);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.dictionary, c.dictionary);
        EXPECT_EQ(r.rows, c.rows);
    }
}

// Files that cannot be read as data say why and what to do, by name.
TEST(CsvDialects, UnreadableFilesNameTheFileAndTheFix)
{
    // The contents hold NUL bytes, so their lengths (14 and 12) are given explicitly; constructing
    // from the bare literal would stop at the first NUL.
    struct Case {
        const char *name;
        std::string content;
        const char *message;
    } cases[] = {
        {"book", std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", 14),
         "data set book cannot be read: file {work}/book.csv is a spreadsheet workbook (.xlsx or .ods, a zip "
         "archive), not CSV text: open it in its spreadsheet program and save the sheet as CSV (comma-separated "
         "values), then read that file"},
        {"old", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00\x00\x00", 12),
         "data set old cannot be read: file {work}/old.csv is a spreadsheet workbook (.xls, Excel 97-2003), not "
         "CSV text: open it in its spreadsheet program and save the sheet as CSV (comma-separated values), then "
         "read that file"},
        {"nothing", "",
         "data set nothing cannot be read: file {work}/nothing.csv is empty: a CSV file starts with a header line "
         "naming the variables"},
        {"header", "\"\",\"none\",\"light\"\n",
         "data set header cannot be read: file {work}/header.csv has a header line but no records: there are no "
         "observations to read"},
    };
    dmtest::HostFixture fx;
    for (const Case &c : cases) {
        fx.write_work_file(std::string(c.name) + ".csv", c.content);
        std::string error;
        EXPECT_EQ(fx.session().data().open_input(c.name, false, &error), nullptr);
        std::string want = c.message;
        want.replace(want.find("{work}"), 6, fx.work_dir());
        EXPECT_EQ(error, want);
    }
    std::string error;
    // resolve returns an empty name when it refuses one, and explains why in error.
    EXPECT_EQ(fx.session().data().resolve("smoke.csv", false, &error), "");
    EXPECT_EQ(error, "data set name smoke.csv names a file: a data set name omits the .csv extension (write smoke "
                     "for smoke.csv in the WORK library, or a quoted path such as 'smoke.csv')");
    EXPECT_EQ(fx.session().data().resolve("smoke.txt", false, &error), "");
    EXPECT_EQ(error, "data set name smoke.txt names a file: give its path in quotes, such as 'smoke.txt'");
}

// Names made from headers: each is a name the statements can write, unique
// without regard to case, and at most 32 bytes.
TEST(CsvNames, HeadersBecomeWritableUniqueNames)
{
    struct Case {
        std::vector<std::string> headers;
        std::vector<std::string> names;
    } cases[] = {
        {{"", "a", ""}, {"_ROWNAME_", "a", "VAR3"}},
        {{"tea.time", "tea_time"}, {"tea_time_2", "tea_time"}},
        {{"How", "how", "HOW"}, {"How", "how_2", "HOW_3"}},
        {{"2nd", "a b", "x-y", "\xC3\x86r\xC3\xB8", "\xE5\x90\x8D\xE5\x89\x8D"}, {"_2nd", "a_b", "x_y", "AEro", "__"}},
        {{"a name that is far longer than thirty-two characters",
          "a name that is far longer than thirty-two characters too"},
         {"a_name_that_is_far_longer_than_t", "a_name_that_is_far_longer_than_2"}},
        {{"_ROWNAME_", ""}, {"_ROWNAME_", "VAR2"}},
    };
    // Each variable starts with only its name set to the header. make_variable_names renames in
    // place and returns one entry per rename, which is what the count of changed names is compared
    // with. A renamed variable keeps its header text, and an unchanged one has an empty header.
    // For example, "tea.time" becomes tea_time_2 because tea_time is already taken. The second
    // long header is cut so that "_2" still fits in 32 bytes.
    for (const Case &c : cases) {
        std::vector<host::Variable> vars;
        for (const std::string &h : c.headers) {
            vars.emplace_back();
            vars.back().name = h;
        }
        auto renamed = host::make_variable_names(&vars);
        std::vector<std::string> names;
        size_t changed = 0;
        for (size_t k = 0; k < vars.size(); ++k) {
            names.push_back(vars[k].name);
            EXPECT_TRUE(host::is_plain_name(vars[k].name)) << vars[k].name;
            if (vars[k].name != c.headers[k]) {
                ++changed;
                EXPECT_EQ(vars[k].header, c.headers[k]);
            } else {
                EXPECT_EQ(vars[k].header, "");
            }
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(renamed.size(), changed);
    }
}

// The delimiter guess: the one that splits every record alike, the finer
// split on a tie, R's header without a row-name cell, a comma by default.
TEST(CsvDialects, DelimiterGuess)
{
    // cut marks a sample that ends partway through, so its incomplete last record "3;4;5;6" does
    // not count against the semicolon. The header "a\tb" over three-field records is R's layout
    // with row names, and it still picks tab.
    struct Case {
        const char *sample;
        bool cut;
        char delimiter;
    } cases[] = {
        {"a,b\n1,2\n", false, ','},
        {"a;b\n1,5;2\n", false, ';'},
        {"a\tb\n1\t2\n", false, '\t'},
        {"a\tb\nr1\t1\t2\nr2\t3\t4\n", false, '\t'},
        {"a,b;c\nx,1;2\n", false, ','},
        {"a;b;c\n1,2;3;4\n1;2;3\n", false, ';'},
        {"only\n1\n", false, ','},
        {"a;b\n1;2\n3;4;5;6", true, ';'},
        {"", false, ','},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host::detect_delimiter(c.sample, c.cut), c.delimiter) << c.sample;
    // With the second argument true, a sequence cut short at the very end is accepted, as
    // "Caf\xC3" shows; with false it is rejected. Overlong forms and surrogates fail either way.
    EXPECT_TRUE(host::is_valid_utf8("Caf\xC3\xA9", false));
    EXPECT_FALSE(host::is_valid_utf8("Caf\xE9", false));
    EXPECT_FALSE(host::is_valid_utf8("Caf\xC3", false));
    EXPECT_TRUE(host::is_valid_utf8("Caf\xC3", true));
    EXPECT_FALSE(host::is_valid_utf8("\xC0\xAF", false)) << "overlong";
    EXPECT_FALSE(host::is_valid_utf8("\xED\xA0\x80", false)) << "surrogate";
    EXPECT_EQ(host::latin1_to_utf8("Caf\xE9 \xFF"), "Caf\xC3\xA9 \xC3\xBF");
}

// SQLite text cells follow the CSV rule: NA is missing among numbers, a
// category among texts unless --na names it.
TEST(SqliteMissingMarkers, NaAsInCsv)
{
    for (bool na_option : {false, true}) {
        SCOPED_TRACE(na_option);
        host::Settings settings = dmtest::test_settings();
        // The database lives in the WORK directory and is registered as library DB, which the
        // lowercase "db.t" below still resolves.
        std::string db = settings.work_dir + "/lib.sqlite";
        settings.libraries["DB"] = db;
        if (na_option)
            settings.na_markers = {"NA", "n/a"};
        // Column u has no declared type and mixes 2.5, 'NA' and 'n/a'. Without --na, 'n/a' makes u
        // text (C3) while 'NA' in the INTEGER column n reads as missing. With the option, both
        // markers are missing in u, and the 'NA' in g becomes an empty text.
        run_sql(db, "CREATE TABLE t (g TEXT, n INTEGER, u);"
                    "INSERT INTO t VALUES ('a', 1, 2.5), ('NA', 'NA', 'NA'), ('b', 3, 'n/a');");
        dmtest::HostFixture fx(settings);
        Read r = read_all(fx, "db.t");
        ASSERT_EQ(r.error, "");
        if (na_option) {
            EXPECT_EQ(r.dictionary, "g:C2 n:N u:N");
            EXPECT_EQ(r.rows, "a,1,2.5/,.,./b,3,.");
        } else {
            EXPECT_EQ(r.dictionary, "g:C2 n:N u:C3") << "n/a is text without --na";
            EXPECT_EQ(r.rows, "a,1,2.5/NA,.,NA/b,3,n/a");
        }
    }
}

}  // namespace
