// The progress line: shown on a terminal once the delay has passed, with
// each phase of a step, erased before any other text and at the end; never
// through a pipe and never for a step shorter than the delay.
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/cli/command.h"

namespace {

using clitest::Command;

// Runs a shell command with its standard output and error on a fresh
// pseudo-terminal; returns everything the terminal received.
std::string run_on_terminal(const std::string &cmd)
{
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string out;
    if (pid < 0)
        return out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;  // EIO: the child closed the terminal
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

// The lines a terminal shows after the bytes: carriage return goes to the
// line's start, ESC [ K erases to its end, newline ends it.
std::vector<std::string> screen(const std::string &bytes)
{
    std::vector<std::string> lines;
    std::string line;
    size_t col = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            lines.push_back(line);
            line.clear();
            col = 0;
        } else if (c == '\033' && bytes.compare(i, 3, "\033[K") == 0) {
            line.resize(col);
            i += 2;
        } else {
            if (col < line.size())
                line[col] = c;
            else
                line += c;
            ++col;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

class Progress : public Command {
protected:
    std::string command(const std::string &args)
    {
        return "cd " + dir_ + " && " + DUALMAP_BINARY_DIR + "/dualmap --listing out.lst " + args;
    }
};

TEST_F(Progress, EveryPhaseOnATerminalThenErased)
{
    std::string csv = "g,a,b\n";
    for (const char *g : {"1", "2"})
        for (const char *ab : {"p,w", "p,w", "p,w", "p,x", "q,x", "q,x", "q,y", "r,y", "r,y", "r,y", "r,y", "r,w", "q,w"})
            csv += std::string(g) + "," + ab + "\n";
    write("g.csv", csv);
    std::string bytes = run_on_terminal(
        command("--progress-after 0 -e 'proc dualmap data=g; tables a, b; by g; run;'"));
    for (const char *seen : {"DUALMAP step 1: scanning data set g for its variables: 0 records",
                             "DUALMAP step 1, BY group 1: reading observations: 0",
                             "DUALMAP step 1, BY group 1: reading observations again: 0 of 13 (0%)",
                             "DUALMAP step 1, BY group 1: 13 observations read; building the table and "
                             "decomposing its inertia",
                             "DUALMAP step 1, BY group 2: reading observations again: 0 of 13 (0%)"})
        EXPECT_NE(bytes.find(seen), std::string::npos) << seen << "\n" << bytes;
    std::vector<std::string> shown = screen(bytes);
    for (const std::string &line : shown)
        for (const char *progress : {"DUALMAP step 1:", "DUALMAP step 1,"})
            EXPECT_EQ(line.find(progress), std::string::npos) << "left on the screen: " << line;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "NOTE: The DUALMAP step 1 ended with return code 0.") << bytes;
}

TEST_F(Progress, NothingForAShortStepOrThroughAPipe)
{
    std::string quick = run_on_terminal(command("-e 'proc dualmap data=x; tables a, b; run;'"));
    EXPECT_NE(quick.find("ended with return code 0"), std::string::npos) << quick;
    EXPECT_EQ(quick.find("reading observations"), std::string::npos) << quick;

    for (const char *never : {"-1", "1e300", "nan"}) {
        std::string bytes = run_on_terminal(
            command(std::string("--progress-after ") + never + " -e 'proc dualmap data=x; tables a, b; run;'"));
        EXPECT_NE(bytes.find("ended with return code 0"), std::string::npos) << never << bytes;
        EXPECT_EQ(bytes.find("reading observations"), std::string::npos) << never << bytes;
    }

    clitest::Result piped = run("--progress-after 0 -e 'proc dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out.find("reading observations"), std::string::npos) << piped.out;
    EXPECT_EQ(piped.out.find('\033'), std::string::npos);
}

}  // namespace
