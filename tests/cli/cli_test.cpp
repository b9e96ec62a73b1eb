// The dualmap command end to end: exit status, log lines, several steps.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdarg>
#include <fstream>
#include <sstream>

#include "host/catalogue.h"
#include "tests/support/module_harness.h"

namespace {

struct Result {
    int status = -1;
    std::string log;
    std::string out;
};

class Command : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_ = dmtest::test_settings();
        dir_ = settings_.work_dir;
        // A 4 x 4 table with an association, large enough for three dimensions.
        static const int counts[4][4] = {{5, 1, 1, 2}, {1, 4, 2, 1}, {2, 1, 6, 1}, {1, 3, 1, 5}};
        std::string csv = "a,b,n\n";
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < counts[i][j]; ++k)
                    csv += std::string(1, "pqrs"[i]) + "," + std::string(1, "wxyz"[j]) + ",1\n";
        write("x.csv", csv);
    }

    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }

    // Runs dualmap with args (already shell-quoted) in the WORK directory.
    Result run(const std::string &args)
    {
        std::string log = dir_ + "/run.log";
        std::remove(log.c_str());
        std::string cmd = "cd " + dir_ + " && " + DUALMAP_BINARY_DIR + "/dualmap --log " + log +
                          " " + args + " 2>&1";
        Result r;
        FILE *p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        std::ifstream in(log);
        std::ostringstream s;
        s << in.rdbuf();
        r.log = s.str();
        return r;
    }

    host::Settings settings_;
    std::string dir_;
};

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
