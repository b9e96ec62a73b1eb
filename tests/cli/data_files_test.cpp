// Data files as people have them, through the real command: R's exports of
// the smoking table (row names, NA, semicolons with decimal commas, tabs)
// give the results of the clean file, whose principal inertias are R's
// (ca package); mistakes in naming data and variables say what to write.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/command.h"
#include "tests/support/r_exports.h"

namespace {

using clitest::Command;
using clitest::Result;

class DataFiles : public Command {};

std::string analysis(const std::string &data)
{
    return "-e 'dualmap data=" + data + "; var none light medium heavy; id _ROWNAME_; run;'";
}

TEST_F(DataFiles, ExportsGiveTheResultsOfTheCleanFile)
{
    write("clean.csv", dmtest::kRowNames);
    Result clean = run(analysis("clean"));
    ASSERT_EQ(clean.status, 0) << clean.log;
    // R: ca(smoke)$sv^2 = 0.0747591, 0.0100172, 0.000413574 (total
    // 0.0851899); principal row coordinates of SM -0.0658, 0.1937. The
    // listing shows 4 decimals.
    for (const char *value : {"0.2734   0.0748", "0.1001   0.0100", "0.0203   0.0004", "Total           0.0852",
                              "SM  -0.0658   0.1937"})
        EXPECT_NE(clean.out.find(value), std::string::npos) << value << "\n" << clean.out;

    struct Case {
        const char *file;
        const char *content;
        const char *note;
    } cases[] = {
        {"semi.csv", dmtest::kSemicolon, "has its fields separated by semicolons"},
        {"tabbed.csv", dmtest::kTab, "has its fields separated by tabs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.content);
        std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
        Result r = run(analysis(name));
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(r.out, clean.out);
        EXPECT_NE(r.log.find(c.note), std::string::npos) << r.log;
    }

    // R's NA gives what an empty cell gives: the row leaves the table.
    write("na.csv", dmtest::kRowNamesNA);
    write("empty.csv", dmtest::kRowNamesEmpty);
    Result na = run(analysis("na")), empty = run(analysis("empty"));
    EXPECT_EQ(na.status, 0) << na.log;
    EXPECT_EQ(na.out, empty.out);
    // R: ca(smoke[-2, ])$sv^2 = 0.0748065, 0.00410152, 2.44492e-05.
    for (const char *inertia : {"   0.0748  ", "   0.0041  ", "   0.0000  "})
        EXPECT_NE(na.out.find(inertia), std::string::npos) << inertia << "\n" << na.out;
    EXPECT_NE(na.log.find("The row labelled JM is left out of the table: its count of light is missing."),
              std::string::npos) << na.log;
}

TEST_F(DataFiles, MistakesSayWhatToWrite)
{
    write("smoke.csv", dmtest::kRowNames);
    struct Case {
        const char *program;
        const char *message;
    } cases[] = {
        {"dualmap data=smoke; var none light meduim heavy; id _ROWNAME_; run;",
         "ERROR: line 1, column 36: variable 'meduim' is not in data set smoke (the closest name is medium; its "
         "variables are _ROWNAME_, none, light, medium, heavy)."},
        {"dualmap data=smoke.csv; var none; run;",
         "ERROR: line 1, column 14: data set name smoke.csv names a file: a data set name omits the .csv extension "
         "(write smoke for smoke.csv in the WORK library, or a quoted path such as 'smoke.csv')."},
        {"dualmap data=thirty; var thirty; id g; run;",
         "ERROR: line 1, column 26: variable 'thirty' is character, but VAR accepts numeric variables only (its "
         "column of numbers holds the text 'n/a' on line 3 of ./thirty.csv; if that text means a missing value, "
         "run with --na 'n/a')."},
    };
    write("thirty.csv", "g,thirty\na,1\nb,n/a\nc,3\n");
    for (const Case &c : cases) {
        Result r = run(std::string("-e '") + c.program + "'");
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    }
}

TEST_F(DataFiles, DialectOptionsAreChecked)
{
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"--csv-delimiter colon", "--csv-delimiter needs comma, semicolon, tab or one character other than a quote, "
                                  "got 'colon'"},
        {"--csv-delimiter '\"'", "--csv-delimiter needs comma"},
        {"--csv-decimal x", "--csv-decimal needs '.' or ',', got 'x'"},
        {"--na ' '", "--na needs a text that is not blank"},
    };
    for (const Case &c : cases) {
        Result r = run(std::string(c.args) + " -e 'dualmap data=x; tables a, b; run;'");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // Given on the command line, they win over what the file suggests: with
    // a decimal point, 1,5 is no number and n is a character variable.
    write("forced.csv", "g;n\np;1,5\nq;2\n");
    const std::string step = " -e 'dualmap data=forced; var n; id g; run;'";
    const char *character = "variable 'n' is character, but VAR accepts numeric variables only";
    Result pointed = run("--csv-delimiter semicolon --csv-decimal ." + step);
    EXPECT_NE(pointed.log.find(character), std::string::npos) << pointed.log;
    Result found = run(step);
    EXPECT_EQ(found.log.find(character), std::string::npos) << found.log;
}

}  // namespace
