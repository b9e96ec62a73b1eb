// Hostile and extreme inputs through the real command: each gets a message
// naming its real cause, the exit status it deserves, and loses nothing
// else: the steps around it still run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/program.h"
#include "tests/cli/command.h"
#include "tests/support/sqlite_file.h"

namespace {

using clitest::Command;
using clitest::Result;
using dmtest::run_sql;

class HostileInputs : public Command {};

struct Case {
    const char *name;
    std::map<std::string, std::string> files;
    std::string args;                   // after "dualmap --log FILE"
    std::vector<std::string> expected;  // texts the log (and terminal) must hold
    int status;
};

void check(const Case &c, const Result &r)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.status, c.status) << r.out << r.log;
    for (const std::string &text : c.expected)
        EXPECT_NE((r.log + r.out).find(text), std::string::npos) << "missing: " << text << "\n" << r.out << r.log;
}

TEST_F(HostileInputs, ProgramTextAndCommandLine)
{
    const std::string examples = std::string(DUALMAP_SOURCE_DIR) + "/examples";
    const Case cases[] = {
        {"a comment never closed after a step",
         {},
         "-e 'dualmap data=x; tables a, b; run;\n/* dualmap data=x; tables a, b; run;'",
         {"line 2, column 1: the comment that starts here is not closed with '*/'; the rest of the program is not run",
          "step 1 ended with return code 0."},
         1},
        {"a comment never closed inside a statement",
         {},
         "-e 'dualmap data=x; tables a, b; run;\ndualmap data=x; tables a, /* b; run;'",
         {"line 2, column 27: the comment that starts here is not closed with '*/'.",
          "step 1 ended with return code 0.", "step 2 ended with return code 3000."},
         1},
        {"--lib before the program file",
         {{"p.dm", "dualmap data=ex.fruit; tables region, fruit; run;"}},
         "--lib ex=" + examples + "/examples.sqlite --lib w=. p.dm",
         {"step 1 ended with return code 0."},
         0},
        {"--option before the program file",
         {{"p.dm", "dualmap data=x; tables a, b; run;"}},
         "--option LINESIZE=80 --option PAGESIZE=40 p.dm",
         {"step 1 ended with return code 0."},
         0},
    };
    for (const Case &c : cases) {
        for (const auto &f : c.files)
            write(f.first, f.second);
        check(c, run(c.args));
    }
}

TEST_F(HostileInputs, ScratchFolderAndMemorySize)
{
    const char *step = " -e 'dualmap data=x; tables a, b; run;'";
    struct Row {
        const char *name, *prefix, *args, *message;
        int status;
    } rows[] = {
        {"TMPDIR naming no folder", "TMPDIR=/nonexistent ", "",
         "dualmap: the scratch folder /nonexistent (from TMPDIR) cannot hold the scratch file: No such file or "
         "directory; name another folder with --tmp DIR",
         2},
        {"--tmp naming a file", "", "--tmp x.csv",
         "dualmap: the scratch folder x.csv cannot hold the scratch file: it is not a folder; name another folder with "
         "--tmp DIR",
         2},
        {"--tmp overrides a wrong TMPDIR", "TMPDIR=/nonexistent ", "--tmp .", "step 1 ended with return code 0.", 0},
        {"--memsize of one byte", "", "--memsize 1", "dualmap: --memsize 1 is too small: the matrix store needs at least 64K", 2},
        {"--memsize in hexadecimal", "", "--memsize 0x10", "dualmap: --memsize needs a size such as 512M or 4G, got '0x10'", 2},
        {"--memsize at the least", "", "--memsize 64K", "step 1 ended with return code 0.", 0},
    };
    for (const Row &row : rows) {
        Result r = run(std::string(row.args) + step, row.prefix);
        check(Case{row.name, {}, "", {row.message}, row.status}, r);
    }
}

int occurrences(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A step that must still run after the bad one.
const char *const kGoodStep = "\ndualmap data=x; tables a, b; run;";

TEST_F(HostileInputs, DataContent)
{
    const std::string no_line_ends = "a,b\n" + std::string(64 << 20, 'x') + "y";
    const std::string many_fields = "a,b\n" + std::string((1 << 20) + 1, ',') + "\n";
    const std::string long_text(40000, 'L');
    // 400,000 names, the last repeating the first but for case: a check of
    // each name against all before it once took minutes.
    std::string wide_header;
    for (int k = 0; k < 400000; ++k)
        wide_header += "c" + std::to_string(k) + ",";
    wide_header += "C0\n";
    // Two labels that differ only after byte 32,767 were once cut to one.
    run_sql(dir_ + "/lib.sqlite",
            "CREATE TABLE t (a TEXT, b TEXT);"
            "INSERT INTO t VALUES ('p', 'w'), ('q', 'x'), ('p', 'x'), ('q', 'w'),"
            " (replace(hex(zeroblob(20000)), '0', 'L') || '1', 'w'),"
            " (replace(hex(zeroblob(20000)), '0', 'L') || '2', 'x');");
    ASSERT_EQ(mkdir((dir_ + "/folder.csv").c_str(), 0755), 0);
    const Case cases[] = {
        {"a UTF-16 file",
         {{"z.csv", std::string("\xFF\xFE" "a\0,\0b\0\n\0p\0,\0w\0\n\0", 18)}},
         "dualmap data=z; tables a, b; run;",
         {"file ./z.csv: line 1: the file is in UTF-16 (it begins with a UTF-16 byte-order mark); save it as UTF-8.",
          "step 1 ended with return code 3000."},
         1},
        {"a UTF-16LE file without a byte-order mark",
         {{"z.csv", std::string("a\0,\0b\0\n\0p\0,\0w\0\n\0q\0,\0\xE9\0\n\0", 24)}},
         "dualmap data=z; tables a, b; run;",
         {"file ./z.csv: line 1: the file looks like UTF-16LE text (every other byte is a NUL byte), which is not "
          "read; save it as UTF-8, for example with iconv -f UTF-16LE -t UTF-8 FILE > NEW.csv.",
          "step 1 ended with return code 3000."},
         1},
        {"a UTF-16BE file without a byte-order mark",
         {{"z.csv", std::string("\0a\0,\0b\0\n\0p\0,\0w\0\n", 16)}},
         "dualmap data=z; tables a, b; run;",
         {"file ./z.csv: line 1: the file looks like UTF-16BE text (every other byte is a NUL byte), which is not "
          "read; save it as UTF-8, for example with iconv -f UTF-16BE -t UTF-8 FILE > NEW.csv.",
          "step 1 ended with return code 3000."},
         1},
        {"a folder named as a data set",
         {},
         "dualmap data=folder; tables a, b; run;",
         {"data set folder cannot be read: ./folder.csv is a folder, not a CSV file.",
          "step 1 ended with return code 3000."},
         1},
        {"one infinite weight",
         {{"z.csv", "a,b,w\np,w,1\nq,x,inf\np,x,2\n"}},
         "dualmap data=z; tables a, b; weight w; run;",
         {"line 1, column 37: variable 'w' is character, but WEIGHT accepts numeric variables only (its column "
          "of numbers holds the text 'inf' on line 3 of ./z.csv; if that text means a missing value, run with "
          "--na 'inf').",
          "step 1 ended with return code 3000."},
         1},
        {"a tolerance below the smallest double",
         {},
         "dualmap data=x singular=1e-400; tables a, b; run;",
         {"line 1, column 25: the number 1e-400 is too close to zero to be represented (it would be 0; the smallest "
          "is about 2.2E-308).",
          "step 1 ended with return code 3000."},
         1},
        {"half a UTF-8 character",
         {},
         "dualmap data=x; tables a, b \xC3; run;",
         {"line 1, column 29: the byte 0xC3, which is not a whole UTF-8 character, is not allowed here.",
          "step 1 ended with return code 3000."},
         1},
        {"a whole UTF-8 character",
         {},
         "dualmap data=x; tables a, b \xC3\xA9; run;",
         {"line 1, column 29: the character '\xC3\xA9' is not allowed here.", "step 1 ended with return code 3000."},
         1},
        {"400,001 columns, two of one name",
         {{"z.csv", wide_header}},
         "dualmap data=z; tables c1, c2; run;",
         {"file ./z.csv has a header line but no records: there are no observations to read.",
          "step 1 ended with return code 3000."},
         1},
        {"a CSV value over 32,767 bytes",
         {{"z.csv", "a,b\np,w\nq,x\n" + long_text + "1,w\n" + long_text + "2,x\n"}},
         "dualmap data=z; tables a, b; run;",
         {"file ./z.csv: line 4, column 1 (a): the value is 40001 bytes long; a character value may have at most "
          "32767 bytes.",
          "step 1 ended with return code 3000."},
         1},
        {"a SQLite value over 32,767 bytes",
         {},
         "dualmap data=s.t; tables a, b; run;",
         {"data set s.t cannot be read: table t of lib.sqlite, column a holds a value of 40001 bytes; a character "
          "value may have at most 32767 bytes.",
          "step 1 ended with return code 3000."},
         1},
        {"a NUL byte in a cell",
         {{"z.csv", std::string("a,b\np,w\nq,x\np\0,x\n", 17)}},
         "dualmap data=z; tables a, b; run;",
         {"data set z cannot be read: file ./z.csv: line 4, field 1: the value holds a NUL byte (code 0), which a CSV "
          "value may not hold.",
          "step 1 ended with return code 3000."},
         1},
        {"a NUL byte in a quoted cell",
         {{"z.csv", std::string("a,b\np,w\nq,\"x\0\"\n", 15)}},
         "dualmap data=z; tables a, b; run;",
         {"file ./z.csv: line 3, field 2: the value holds a NUL byte (code 0), which a CSV value may not hold.",
          "step 1 ended with return code 3000."},
         1},
        {"a file without line ends",
         {{"z.csv", no_line_ends}},
         "dualmap data=z; tables a, b; run;",
         {"file ./z.csv: line 2: the record is longer than 67108864 bytes, the longest a record may be (does the file "
          "have line ends?).",
          "step 1 ended with return code 3000."},
         1},
        {"a record of a million empty fields",
         {{"z.csv", many_fields}},
         "dualmap data=z; tables a, b; run;",
         {"file ./z.csv: line 2: the record has more than 1048576 fields, the most a record may have.",
          "step 1 ended with return code 3000."},
         1},
    };
    for (const Case &c : cases) {
        for (const auto &f : c.files)
            write(f.first, f.second);
        Result r = run("--lib s=lib.sqlite -e '" + c.args + kGoodStep + "'");
        check(c, r);
        EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << c.name << "\n" << r.log;
    }
}

TEST_F(HostileInputs, SqliteColumnTypesFollowAffinityAndStoredValues)
{
    // STRING, DATE and BOOLEAN have NUMERIC affinity: numbers stay numbers,
    // other texts stay texts. One such text once made the table unreadable.
    run_sql(dir_ + "/lib.sqlite",
            "CREATE TABLE m (a TEXT, b VARCHAR(4), s STRING, d DATE, f BOOLEAN, g BOOLEAN, n INTEGER, w DOUBLE);"
            "INSERT INTO m VALUES ('p', 'w', 'r1', '2024-01-01', 1, 'yes', 3, 1.5), ('q', 'x', 'r2', '2024-01-02', 0, "
            "'no', 4, 2), ('p', 'x', 'r1', '2024-01-02', 1, 'no', 5, 1), ('q', 'w', 'r2', '2024-01-01', 0, 'yes', 2, 1),"
            " ('p', 'w', '7', '2024-01-01', 1, 'yes', 1, 2);");
    Result r = run("--lib s=lib.sqlite -e 'dualmap data=s.m dimens=1; tables a, b; run;\n"
                   "dualmap data=s.m dimens=1; tables s, d; weight w; run;\n"
                   "dualmap data=s.m dimens=1; var n f; run;\n"
                   "dualmap data=s.m; var n g; run;'");
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("step 1 ended with return code 0."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 3 ended with return code 0."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("line 4, column 25: variable 'g' is character, but VAR accepts numeric variables only."),
              std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 4 ended with return code 3000."), std::string::npos) << r.log;
}

TEST_F(HostileInputs, LongCategoryValuesSortInByteOrderWithoutQuadraticCost)
{
    // 300 levels padded to 32,767 bytes by one long value: sorting them a
    // byte at a time took minutes; levels of 81 bytes come out in byte
    // order (checked against the order of the texts themselves).
    const std::string prefix(80, 'k');
    std::string csv = "a,b\n" + std::string(32767, 'L') + ",w\n";
    for (int i = 0; i < 2000; ++i)
        csv += "v" + std::to_string(i % 300) + "," + std::string(1, "wxyz"[i % 4]) + "\n";
    write("long.csv", csv);
    write("wide.csv", "a,b\n" + prefix + "c,w\n" + prefix + "a,x\n" + prefix + "b,y\n" + prefix + "c,x\n" +
                          prefix + "a,y\n" + prefix + "b,w\n" + prefix + "a,w\n");
    Result r = run("-e 'dualmap data=long; tables a, b; run; dualmap data=wide outc=oc dimens=1; tables a, b; run;'");
    EXPECT_NE(r.log.find("step 1 ended with return code 4."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
    std::ifstream in(dir_ + "/oc.csv");
    std::string line, names;
    while (std::getline(in, line))
        if (line.compare(0, 4, "OBS,") == 0)
            names += line.substr(4, line.find(',', 4) - 4) + " ";
    EXPECT_EQ(names, prefix + "a " + prefix + "b " + prefix + "c ");
}

TEST_F(HostileInputs, AnIdentifierUsedAsACategoryIsWarnedOnce)
{
    // 100 distinct ids among 101 observations; b has 4 levels and stays quiet.
    std::string csv = "id,b\n";
    for (int i = 0; i < 100; ++i)
        csv += "r" + std::to_string(i) + "," + std::string(1, "wxyz"[i % 4]) + "\n";
    write("ids.csv", csv + "r5,x\n");
    Result r = run("-e 'dualmap data=ids; tables id, b; run;" + std::string(kGoodStep) + "'");
    const std::string warning = "WARNING: DUALMAP: Variable id has 100 levels among 101 observations: an identifier "
                                "used as a category gives a table of one observation per level, which says little.";
    EXPECT_NE(r.log.find(warning), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Variable b has"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.rfind("Variable "), r.log.find(warning) + 18) << r.log;   // once, and not for x
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
}

TEST_F(HostileInputs, APlotOf80000LabelsIsPlacedWithoutQuadraticCost)
{
    // Placing 80,000 labels once took minutes: each was weighed against
    // every label already in its crowded part of the plot.
    std::string csv = "id,b\n";
    uint64_t state = 11;
    for (int i = 0; i < 80000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        csv += "r" + std::to_string(i) + "," + std::string(1, "wxyz"[(state >> 33) % 4]) + "\n";
    }
    write("ids.csv", csv);
    Result r = run("--html r.html -e 'dualmap data=ids; tables id, b; run;'");
    EXPECT_EQ(r.status, 0) << r.log;
    std::ifstream in(dir_ + "/r.html");
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every row and column point is either labelled or counted in the note
    // under the map as left off (labels are tried for the most important
    // points only, and never where they would mislead).
    const size_t shown = occurrences(html, "class=\"label\"");
    const std::string note = std::to_string(80004 - shown) + " of 80004 labels left off";
    EXPECT_NE(html.find(note), std::string::npos) << shown;
}


TEST_F(HostileInputs, ALongListParsesAndARepeatedVariableIsReportedOnce)
{
    // 40,000 list items once overflowed the stack of the parser.
    std::string names;
    for (int k = 0; k < 40000; ++k)
        names += " n";
    write("long.dm", "dualmap data=x; var" + names + "; run;\ndualmap data=x; tables a, b; run;\n");
    Result r = run("long.dm");
    EXPECT_EQ(r.status, 1) << r.out << r.log;
    EXPECT_EQ(occurrences(r.log, "A variable is listed more than once in the VAR statement."), 1) << r.log;
    EXPECT_NE(r.log.find("step 1 ended with return code 2000."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
}

TEST(ProgramSteps, EachStepHoldsOnlyItsShareOfTheProgram)
{
    // Each step once kept the program up to its end: memory grew with the
    // square of the number of steps.
    std::string program;
    for (int k = 0; k < 5000; ++k)
        program += "dualmap data=x; tables a, b; run;\n";
    std::vector<cli::ProgramError> errors;
    std::vector<cli::Step> steps = cli::split_program(program, &errors);
    ASSERT_EQ(steps.size(), 5000u);
    size_t held = 0;
    for (const cli::Step &s : steps)
        held += s.text.size();
    EXPECT_LE(held, program.size());
    EXPECT_EQ(steps[4999].line, 5000);
    EXPECT_EQ(steps[4999].text, "dualmap data=x; tables a, b;");
}

TEST(ProgramSteps, TheReportIsRewrittenAtDoublingPointsOnly)
{
    // Rewriting the HTML and JSON reports after each of 1,000 steps wrote
    // about 500,000 steps' worth of report; at doubling points it is under
    // 2,048 (plus the final write of 1,000).
    long written = 0;
    int rewrites = 0;
    for (int step = 1; step <= 1000; ++step) {
        if (cli::report_due_after(step)) {
            ++rewrites;
            written += step;
        }
    }
    EXPECT_EQ(rewrites, 10);   // after steps 1, 2, 4, ..., 512
    EXPECT_EQ(written, 1023);
}

TEST_F(HostileInputs, AReportOfManyStepsHoldsEveryStep)
{
    std::string program;
    for (int k = 0; k < 5; ++k)
        program += "dualmap data=x; tables a, b; run;\n";
    write("many.dm", program);
    Result r = run("--noplots --json r.json many.dm");
    EXPECT_EQ(r.status, 0) << r.log;
    std::ifstream in(dir_ + "/r.json");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each step prints one table of column coordinates.
    EXPECT_EQ(occurrences(json, "Column Coordinates"), 5) << json.substr(0, 2000);
}

TEST_F(HostileInputs, PositionsInLaterStepsAreProgramPositions)
{
    // Two steps on line 2, the second with an unknown variable at column 61.
    Result r = run("-e 'dualmap data=x; tables a, b; run;\ndualmap data=x; tables a, b; run; dualmap data=x; tables a, zz; run;'");
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("line 2, column 61: variable 'zz' is not in data set x "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
}

}  // namespace
