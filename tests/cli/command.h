// A fixture that runs the dualmap command in a fresh WORK directory holding
// x.csv, a 4 x 4 table with an association (variables a and b).
#ifndef DUALMAP_TESTS_CLI_COMMAND_H
#define DUALMAP_TESTS_CLI_COMMAND_H

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/module_harness.h"

namespace clitest {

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

    // Runs dualmap with args (already shell-quoted) in the WORK directory;
    // prefix goes before the command (an environment or a user switch).
    Result run(const std::string &args, const std::string &prefix = "")
    {
        std::string log = dir_ + "/run.log";
        std::remove(log.c_str());
        std::string cmd = "cd " + dir_ + " && " + prefix + DUALMAP_BINARY_DIR + "/dualmap --log " + log +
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

}  // namespace clitest

#endif
