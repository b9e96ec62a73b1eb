// The dualmap command end to end: exit status, log lines, several steps.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdarg>

#include "host/catalogue.h"
#include "tests/cli/command.h"

namespace {

using clitest::Command;
using clitest::Result;

std::string message_text(int set, int number, ...)
{
    va_list args;
    va_start(args, number);
    std::string s = host::Catalogue().format(set, number, args);
    va_end(args);
    return s;
}

TEST_F(Command, ParseErrorGivesLineAndColumn)
{
    Result r = run("-e 'dualmap data=x dimens=0; var a b; run;'");
    EXPECT_EQ(r.status, 1) << r.out << r.log;
    EXPECT_NE(r.log.find("line 1, column 23"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("ended with return code 3000"), std::string::npos) << r.log;
}

TEST_F(Command, FailedStepDoesNotStopTheNext)
{
    write("prog.dm", "dualmap data=x dimens=0;\n  tables a, b;\nrun;\n\nproc dualmap data=x;\n  tables a, b;\nrun;\n");
    Result r = run("prog.dm");
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("step 1 ended with return code 3000"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0"), std::string::npos) << r.log;
}

// A second run replaces the listing file instead of adding to it.
TEST_F(Command, ListingFileIsReplacedByEachRun)
{
    auto listing = [&] { return dmtest::file_text(dir_ + "/out.lst"); };
    ASSERT_EQ(run("--listing out.lst -e 'proc dualmap data=x; tables a, b; run;'").status, 0);
    std::string first = listing();
    EXPECT_NE(first.find("Inertia"), std::string::npos) << first;
    ASSERT_EQ(run("--listing out.lst -e 'proc dualmap data=x; tables a, b; run;'").status, 0);
    EXPECT_EQ(listing(), first);
    Result r = run("--listing no/such/dir/out.lst -e 'proc dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot write the listing file no/such/dir/out.lst"), std::string::npos) << r.out;
}

TEST_F(Command, NEqualsIsANote)
{
    Result r = run("-e 'dualmap data=x n=3; tables a, b;'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find(message_text(344, 50, 3, 3)), std::string::npos) << r.log;
    EXPECT_EQ(message_text(344, 50, 3, 3).rfind("NOTE:", 0), 0u);
}

TEST_F(Command, SingularZeroStopsTheStep)
{
    Result r = run("-e 'dualmap data=x singular=0; tables a, b;'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find(message_text(344, 54)), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("ended with return code 2000"), std::string::npos) << r.log;
}

TEST_F(Command, DebugTwoDumpsTheStateRecord)
{
    Result r = run("--debug dualmap=2 -e 'dualmap data=x; tabel a, b; run;'");
    EXPECT_NE(r.log.find("COM. structure:"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("ndimens    = 2."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("rowcoor    = DAD     ."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("dmapp7 return"), std::string::npos) << r.log;
}

TEST_F(Command, MissingDataSetNamesTheFile)
{
    Result r = run("-e 'dualmap data=nothere; tables a, b;'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find("nothere.csv"), std::string::npos) << r.log;
}

TEST_F(Command, StatementOutsideAStep)
{
    Result r = run("-e 'proc print; run; dualmap data=x; tables a, b;'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find("line 1, column 1: statement outside a DUALMAP step"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 1 ended with return code 0"), std::string::npos) << r.log;
}

TEST_F(Command, UsageErrors)
{
    struct Case {
        const char *args;
        int status;
        const char *says;
    } cases[] = {
        {"--help", 0, "--memsize"},
        {"--version", 0, "dualmap "},
        {"--frobnicate x.dm", 2, "frobnicate"},
        {"", 2, "exactly one"},
        {"no-such-file.dm", 2, "cannot read program file no-such-file.dm"},
        {"--option NOSUCH=1 -e 'dualmap;'", 2, "unknown system option NOSUCH"},
        {"--memsize lots -e 'dualmap;'", 2, "--memsize needs a size"},
    };
    for (const Case &c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
}

}  // namespace

namespace {

// A library argument without NAME= may be a URL with a password in it: the
// usage error must not repeat it.
TEST_F(Command, MalformedLibraryUrlIsNotRepeated)
{
    Result r = run("--lib postgresql://u:secret@127.0.0.1/db -e 'dualmap;'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--lib needs NAME=PATH before the URL"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
}

}  // namespace
