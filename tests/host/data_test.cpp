// CSV dictionaries and data set name resolution.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/data/csv.h"
#include "host/data/libraries.h"
#include "tests/support/module_harness.h"

namespace {

TEST(Csv, RecordsWithQuotes)
{
    // The input mixes a CRLF record end with a plain LF one, a quoted comma, doubled quotes
    // standing for one quote and a quoted field that spans a line break, so a newline inside
    // quotes must be read as data.
    std::istringstream in("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",,x\n");
    host::CsvReader reader(in);
    std::vector<std::string> f;
    std::string error;
    // next returns 1 for each record read and 0 at the end of input, as the third call shows; the
    // error text is printed only when the assertion fails.
    ASSERT_EQ(reader.next(&f, &error), 1) << error;
    EXPECT_EQ(f, (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
    ASSERT_EQ(reader.next(&f, &error), 1) << error;
    EXPECT_EQ(f, (std::vector<std::string>{"two\nlines", "", "x"}));
    EXPECT_EQ(reader.next(&f, &error), 0);
}

TEST(Csv, NumericCells)
{
    // A lone ".", an empty cell and a number with blanks around it all count as numeric, which the
    // dictionary test relies on for "." in the count column.
    for (const char *yes : {"1", "-2.5", "3e4", ".", "", "  7 ", "+0.5"})
        EXPECT_TRUE(host::is_numeric_cell(yes)) << yes;
    // Texts that strtod would take, such as "nan", "inf" and "0x10", are refused here, as are a
    // comma decimal and a doubled sign.
    for (const char *no : {"a", "1a", "nan", "inf", "0x10", "1,5", "--1"})
        EXPECT_FALSE(host::is_numeric_cell(no)) << no;
}

TEST(Csv, DictionaryTypesAndLengths)
{
    dmtest::HostFixture fx;
    fx.write_work_file("d.csv", "id,color,count,note\n1,red,3,\n2,yellow,.,hello world\n");
    std::vector<host::Variable> vars;
    std::string error;
    ASSERT_TRUE(host::read_csv_dictionary(fx.work_dir() + "/d.csv", &vars, &error)) << error;
    ASSERT_EQ(vars.size(), 4u);
    EXPECT_TRUE(vars[0].numeric);
    // A numeric column gets length 8; a character column takes its longest cell, "yellow" giving
    // 6.
    EXPECT_EQ(vars[0].length, 8);
    EXPECT_FALSE(vars[1].numeric);
    EXPECT_EQ(vars[1].length, 6);
    EXPECT_TRUE(vars[2].numeric);
    // An empty cell passes as numeric, so note becomes character only from "hello world" in the
    // last row, which also sets its length to 11.
    EXPECT_FALSE(vars[3].numeric);
    EXPECT_EQ(vars[3].length, 11);
    EXPECT_EQ(vars[2].number, 3);
}

TEST(Libraries, NameResolution)
{
    dmtest::HostFixture fx;
    fx.write_work_file("cars.csv", "a\n1\n");
    std::string lib = fx.work_dir() + "/lib";
    ASSERT_EQ(system(("mkdir -p " + lib).c_str()), 0);
    std::ofstream(lib + "/t.csv") << "x\n1\n";
    // The map gives the library named mine its directory; a one-level name is looked up in the
    // work directory passed first.
    host::DataLibraries libs(fx.work_dir(), {{"mine", lib}});
    std::string error;
    EXPECT_EQ(libs.resolve("cars", false, &error), fx.work_dir() + "/cars.csv");
    // Names and library names match without regard to case, and "work." names the work directory
    // explicitly; each resolves to the directory plus the name and ".csv".
    EXPECT_EQ(libs.resolve("CARS", false, &error), fx.work_dir() + "/cars.csv");
    EXPECT_EQ(libs.resolve("work.cars", false, &error), fx.work_dir() + "/cars.csv");
    EXPECT_EQ(libs.resolve("MINE.t", false, &error), lib + "/t.csv");
    // With the second argument true, a path is returned as given.
    EXPECT_EQ(libs.resolve("/some/file.csv", true, &error), "/some/file.csv");

    struct Bad {
        const char *name;
        const char *says;
    } bad[] = {{"nolib.t", "library NOLIB is not assigned"}, {"1abc", "not a valid name"},
               {"a/b", "not a valid name"}};
    for (const Bad &b : bad) {
        error.clear();
        // Each bad name yields an empty result, and the error contains the phrase listed for it.
        EXPECT_EQ(libs.resolve(b.name, false, &error), "") << b.name;
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
    }
    error.clear();
    EXPECT_EQ(libs.open_input("missing", false, &error), nullptr);
    // A name that resolves but has no file gives null, and the error names the full path that was
    // tried.
    EXPECT_NE(error.find(fx.work_dir() + "/missing.csv"), std::string::npos) << error;
    host::DataSet *ds = libs.open_input("cars", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    // Variable lookup ignores case: column "a" is found as "A", and an absent column gives null.
    EXPECT_NE(ds->find("A"), nullptr);
    EXPECT_EQ(ds->find("b"), nullptr);
}

}  // namespace
