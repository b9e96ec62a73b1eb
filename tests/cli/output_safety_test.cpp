// What a run writes, through the real command: output data sets are
// replaced only by a step that ends well, never under two names at once,
// never over the data the step reads or a file that is not a regular file;
// temporary files are made exclusively and none is left behind; a symbolic
// link planted at any name a run uses is never followed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/command.h"

namespace {

using clitest::Command;
using clitest::Result;
using dmtest::file_text;
using dmtest::files_in;

// A step that must still run after the bad one.
const char *kGoodStep = " dualmap data=x; tables a, b; run;";

// Rows and columns independent: the analysis stops with code 108.
const char *kNoAssociation = "k,c1,c2\nr1,1,2\nr2,2,4\nr3,3,6\n";

// Names that look like a temporary file of a replacement.
std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> out;
    for (const std::string &f : files_in(dir)) {
        if (f[0] == '.' || f.find(".tmp") != std::string::npos)
            out.push_back(f);
    }
    return out;
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ','))
        out.push_back(cell);
    return out;
}

// The rows of a query on a SQLite file as "a|b" texts.
std::vector<std::string> sqlite_rows(const std::string &db, const std::string &sql)
{
    std::vector<std::string> out;
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return {"(cannot open)"};
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out.push_back(std::string("(") + sqlite3_errmsg(h) + ")");
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int k = 0; k < sqlite3_column_count(st); ++k) {
                const unsigned char *t = sqlite3_column_text(st, k);
                row += (k ? "|" : "") + std::string(t ? reinterpret_cast<const char *>(t) : "NULL");
            }
            out.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

class OutputSafety : public Command {
protected:
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
};

// One row per way a step could spoil an output: the message, the return
// code, what is left, and that the next step of the program still runs.
TEST_F(OutputSafety, EachRefusalKeepsTheOldDataAndTheNextStepRuns)
{
    struct Case {
        const char *name;
        std::map<std::string, std::string> files;
        const char *step;
        const char *message;
        int code;
        std::vector<std::string> intact;   // files whose bytes must not change
        std::vector<std::string> absent;   // files that must not appear
    } cases[] = {
        {"a failed step keeps the old OUTC= and OUTF= data sets",
         {{"ind.csv", kNoAssociation}, {"oc.csv", "old\n1\n"}, {"of.csv", "old\n2\n"},
          {"oc.schema.json", "{}\n"}},
         "dualmap data=ind outc=oc outf=of; var c1 c2; id k; run;",
         "NOTE: The data set oc was not written, since the step ended with return code 108; a data set of that "
         "name stays as it was.",
         108, {"oc.csv", "of.csv", "oc.schema.json"}, {"of.schema.json"}},
        {"a failed step writes no new data set",
         {{"ind.csv", kNoAssociation}}, "dualmap data=ind outf=fresh; var c1 c2; id k; run;",
         "NOTE: The data set fresh was not written, since the step ended with return code 108; a data set of that "
         "name stays as it was.",
         108, {}, {"fresh.csv", "fresh.schema.json"}},
        {"OUTC= and OUTF= naming one data set", {{"oc.csv", "old\n1\n"}},
         "dualmap data=x outc=oc outf=oc; tables a, b; run;",
         "OUTC= and OUTF= name the same data set oc (./oc.csv); give each its own data set", 3000, {"oc.csv"},
         {"oc.schema.json"}},
        {"OUTC= naming the input data set", {},
         "dualmap data=x outc=x; tables a, b; run;",
         "OUTC= names the input data set x (./x.csv): the step would replace the data it reads; write to another "
         "data set",
         3000, {"x.csv"}, {"x.schema.json"}},
        {"a named pipe as OUTC=", {}, "dualmap data=x outc=pipe; tables a, b; run;",
         "data set pipe: cannot create ./pipe.csv: it is a named pipe, not a regular file", 1012, {}, {}},
        {"a symbolic link as OUTF=", {{"victim.csv", "precious\n"}}, "dualmap data=x outf=link; tables a, b; run;",
         "data set link: cannot create ./link.csv: it is a symbolic link, not a regular file", 1012,
         {"victim.csv"}, {"link.schema.json"}},
        {"a character device as OUTC=", {}, "dualmap data=x outc=\"/dev/null\"; tables a, b; run;",
         "data set /dev/null: cannot create /dev/null: it is a character device, not a regular file", 1012, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &f : files_in(dir_)) {
            if (f != "x.csv")
                std::remove(path(f).c_str());
        }
        for (const auto &f : c.files)
            write(f.first, f.second);
        ASSERT_EQ(mkfifo(path("pipe.csv").c_str(), 0644), 0);
        ASSERT_EQ(symlink("victim.csv", path("link.csv").c_str()), 0);
        std::map<std::string, std::string> before;
        for (const std::string &f : c.intact)
            before[f] = file_text(path(f));
        Result r = run(std::string("-e '") + c.step + kGoodStep + "'");
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("step 1 ended with return code " + std::to_string(c.code) + "."), std::string::npos)
            << r.log;
        EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
        for (const std::string &f : c.intact)
            EXPECT_EQ(file_text(path(f)), before[f]) << f;
        for (const std::string &f : c.absent)
            EXPECT_NE(access(path(f).c_str(), F_OK), 0) << f;
        struct stat st {};
        EXPECT_EQ(lstat(path("pipe.csv").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(lstat(path("link.csv").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});
    }
}

// A SQLite library: the step that fails leaves both tables as they were,
// and names them in its notes.
TEST_F(OutputSafety, AFailedStepKeepsTheOldSqliteTables)
{
    write("ind.csv", kNoAssociation);
    Result good = run("--lib db=out.db -e 'dualmap data=x outc=db.oc outf=db.of; tables a, b; run;'");
    ASSERT_EQ(good.status, 0) << good.log;
    const std::vector<std::string> oc = sqlite_rows(path("out.db"), "SELECT * FROM oc ORDER BY rowid");
    const std::vector<std::string> of = sqlite_rows(path("out.db"), "SELECT * FROM of ORDER BY rowid");
    ASSERT_FALSE(oc.empty());
    ASSERT_FALSE(of.empty());
    Result r = run("--lib db=out.db -e 'dualmap data=ind outc=db.oc outf=db.of; var c1 c2; id k; run;" +
                   std::string(kGoodStep) + "'");
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("step 1 ended with return code 108."), std::string::npos) << r.log;
    for (const char *name : {"db.oc", "db.of"})
        EXPECT_NE(r.log.find(std::string("NOTE: The data set ") + name + " was not written, since the step ended "
                             "with return code 108"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
    EXPECT_EQ(sqlite_rows(path("out.db"), "SELECT * FROM oc ORDER BY rowid"), oc);
    EXPECT_EQ(sqlite_rows(path("out.db"), "SELECT * FROM of ORDER BY rowid"), of);
}

// Input variables named like the variables the procedure writes keep
// their values under a new name; the procedure's own keep theirs.
TEST_F(OutputSafety, InputNamesLikeOutputNamesAreRenamed)
{
    std::istringstream rows(file_text(path("x.csv")));
    std::string line, csv = "Dim1,Count,Percent,_TYPE_\n", cells;
    std::getline(rows, line);
    while (std::getline(rows, line))
        cells += line.substr(0, 3) + ",g\n";
    for (const char *group : {"1\n", "2\n"}) {
        std::istringstream group_rows(cells);
        while (std::getline(group_rows, line))
            csv += std::string(group, 1) + "," + line + "\n";
    }
    write("d.csv", csv);
    Result r = run("-e 'dualmap data=d outc=oc outf=of; tables count, percent; by dim1 _type_; run;'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    for (const char *note : {"NOTE: The input variable Dim1 is written to data set oc as Dim1_1, since the data "
                             "set has a variable Dim1 of its own.",
                             "NOTE: The input variable _TYPE_ is written to data set oc as _TYPE__1",
                             "NOTE: The input variable Count is written to data set of as Count_1",
                             "NOTE: The input variable Percent is written to data set of as Percent_1"})
        EXPECT_NE(r.log.find(note), std::string::npos) << note << "\n" << r.log;
    std::istringstream oc(file_text(path("oc.csv")));
    ASSERT_TRUE(std::getline(oc, line));
    const std::vector<std::string> head = split(line);
    ASSERT_GE(head.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(head.begin(), head.begin() + 8),
              (std::vector<std::string>{"Dim1_1", "_TYPE__1", "_TYPE_", "_NAME_", "Quality", "Mass", "Inertia",
                                        "Dim1"}));
    // Every record keeps the BY values under the new names and its record
    // type. Dim1 holds coordinates: weighted by the masses, the row points
    // and the column points each centre on 0 (a property of the analysis,
    // independent of our code); BY values of 1 or 2 would give 1 or 2.
    int points = 0;
    std::map<std::string, double> centre, total_mass;
    while (std::getline(oc, line)) {
        std::vector<std::string> cells = split(line);
        ASSERT_GE(cells.size(), 8u) << line;
        EXPECT_TRUE(cells[0] == "1" || cells[0] == "2") << line;
        EXPECT_EQ(cells[1], "g") << line;
        EXPECT_TRUE(cells[2] == "INERTIA" || cells[2] == "OBS" || cells[2] == "VAR") << line;
        if (cells[2] != "INERTIA") {
            ++points;
            const std::string key = cells[0] + cells[2];
            centre[key] += std::strtod(cells[5].c_str(), nullptr) * std::strtod(cells[7].c_str(), nullptr);
            total_mass[key] += std::strtod(cells[5].c_str(), nullptr);
        }
    }
    EXPECT_EQ(points, 2 * 8);
    ASSERT_EQ(centre.size(), 4u);
    for (const auto &c : centre) {
        // the numbers are written to full precision: only rounding remains
        EXPECT_NEAR(c.second, 0.0, 1e-12) << c.first;
        EXPECT_NEAR(total_mass[c.first], 1.0, 1e-12) << c.first;
    }
    std::istringstream of(file_text(path("of.csv")));
    ASSERT_TRUE(std::getline(of, line));
    EXPECT_EQ(split(line), (std::vector<std::string>{"Dim1", "_TYPE__1", "_TYPE_", "Count_1", "Percent_1",
                                                     "Count", "Percent"}));
    nlohmann::json schema = nlohmann::json::parse(file_text(path("of.schema.json")));
    ASSERT_EQ(schema["variables"].size(), 7u);
    EXPECT_EQ(schema["variables"][3]["name"], "Count_1");
}

// Paths that collide are refused before anything is written.
TEST_F(OutputSafety, CollidingRunFilesAreRefused)
{
    // the log and the listing in one file
    Result r = run("--listing run.log -e 'dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("dualmap: --log and --listing both name " + dir_ + "/run.log; give each its own file"),
              std::string::npos) << r.out;

    // the listing in the input data: refused before the file is touched
    const std::string data = file_text(path("x.csv"));
    r = run("--listing x.csv -e 'dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("dualmap: --listing names x.csv, which is the data set DATA=x of step 1 (./x.csv); give "
                         "the listing file another name"), std::string::npos) << r.out;
    EXPECT_EQ(file_text(path("x.csv")), data);

    // system options out of range: a warning, and the default is used
    r = run("--option LINESIZE=5000000 --option PAGESIZE=abc -e 'dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("WARNING: LINESIZE=5000000 is not a whole number from 1 to 32767; the listing uses "
                         "LINESIZE=100."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("WARNING: PAGESIZE=abc is not a whole number from 15 to 32767; the listing uses "
                         "PAGESIZE=60."), std::string::npos) << r.log;
}

// The log is made empty as a run starts: a log, or any report file, that
// names a data file of the program is refused before anything is opened,
// whether the file exists (compared by inode) or not (by path).
TEST_F(OutputSafety, ReportFilesOverTheDataAreRefusedBeforeAnythingIsWritten)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    write("old.csv", "old\n1\n");
    write("y.csv", file_text(path("x.csv")));
    write("lib.sqlite", "not really a database, but its bytes must stay\n");
    ASSERT_EQ(link(path("x.csv").c_str(), path("hard.csv").c_str()), 0);
    const char *two_steps = "-e 'dualmap data=x; tables a, b; run; dualmap data=y outf=\"sub/cells\"; tables a; run;'";
    struct Case {
        std::string args;
        std::string message;
        std::string file;  // what the report file names: its bytes stay, or it stays absent
    } cases[] = {
        {"--log x.csv -e 'dualmap data=x; tables a, b; run;'",
         "--log names x.csv, which is the data set DATA=x of step 1 (./x.csv); give the log file another name",
         "x.csv"},
        {"--log sub/../hard.csv -e 'dualmap data=X; tables a, b; run;'",
         "--log names sub/../hard.csv, which is the data set DATA=X of step 1 (./x.csv); give the log file another "
         "name",
         "x.csv"},
        {"--log old.csv -e 'dualmap data=x outc=old; tables a, b; run;'",
         "--log names old.csv, which is the data set OUTC=old of step 1 (./old.csv); give the log file another name",
         "old.csv"},
        {std::string("--log y.csv ") + two_steps,
         "--log names y.csv, which is the data set DATA=y of step 2 (./y.csv); give the log file another name",
         "y.csv"},
        {std::string("--html ./sub/cells.schema.json ") + two_steps,
         "--html names ./sub/cells.schema.json, which is the schema of OUTF=sub/cells of step 2 "
         "(sub/cells.schema.json); give the html file another name",
         "sub/cells.schema.json"},
        {"--lib db=lib.sqlite --log lib.sqlite -e 'dualmap data=x; tables a, b; run;'",
         "--log names lib.sqlite, which is the SQLite library --lib DB (lib.sqlite); give the log file another name",
         "lib.sqlite"},
        {"--json x.csv -e 'dualmap /* data=y */ data = \"x.csv\"; tables a, b; run;'",
         "--json names x.csv, which is the data set DATA=x.csv of step 1 (x.csv); give the json file another name",
         "x.csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const bool existed = access(path(c.file).c_str(), F_OK) == 0;
        const std::string before = existed ? file_text(path(c.file)) : "";
        const std::string cmd = "cd " + dir_ + " && " + DUALMAP_BINARY_DIR + "/dualmap " + c.args + " >stderr.txt 2>&1";
        const int st = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 2);
        const std::string out = file_text(path("stderr.txt"));
        EXPECT_NE(out.find("dualmap: " + c.message + "\n"), std::string::npos) << out;
        if (existed)
            EXPECT_EQ(file_text(path(c.file)), before);
        else
            EXPECT_NE(access(path(c.file).c_str(), F_OK), 0);
    }
    EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});
}

// A symbolic link planted at every name a run writes: none is followed,
// the file it points at keeps its bytes, and each refusal is named.
TEST_F(OutputSafety, PlantedSymbolicLinksAreNeverFollowed)
{
    ASSERT_EQ(mkdir(path("plots").c_str(), 0755), 0);
    const std::vector<std::string> planted = {"oc.csv", "of.schema.json", "out.json", "out.html",
                                              "plots/ConfigPlot-1-1.svg", "listing.txt", "other.log"};
    // each link has its own victim, so no two names are one file
    for (size_t k = 0; k < planted.size(); ++k) {
        write("victim" + std::to_string(k) + ".txt", "precious\n");
        ASSERT_EQ(symlink(path("victim" + std::to_string(k) + ".txt").c_str(), path(planted[k]).c_str()), 0)
            << planted[k];
    }

    Result r = run("--json out.json --html out.html --plots-dir plots -e 'dualmap data=x outc=oc outf=of; "
                   "tables a, b; run;'");
    EXPECT_EQ(r.status, 1) << r.log;
    for (const char *message : {"data set oc: cannot create ./oc.csv: it is a symbolic link, not a regular file",
                                "data set of: cannot create ./of.schema.json: it is a symbolic link, not a regular "
                                "file",
                                "ERROR: cannot write out.json: it is a symbolic link, not a regular file"})
        EXPECT_NE(r.log.find(message), std::string::npos) << message << "\n" << r.log;

    r = run("--plots-dir plots -e 'dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("ERROR: cannot write plots/ConfigPlot-1-1.svg: it is a symbolic link, not a regular file"),
              std::string::npos) << r.log;

    r = run("--listing listing.txt -e 'dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot write the listing file listing.txt: it is a symbolic link"), std::string::npos)
        << r.out;

    // the fixture names a log of its own: this run names the planted one
    const std::string cmd = "cd " + dir_ + " && " + DUALMAP_BINARY_DIR +
                            "/dualmap --log other.log -e 'dualmap data=x; tables a, b; run;' >stderr.txt 2>&1";
    int st = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 2);
    EXPECT_NE(file_text(path("stderr.txt")).find("cannot write the log file other.log: it is a symbolic link"),
              std::string::npos) << file_text(path("stderr.txt"));

    for (size_t k = 0; k < planted.size(); ++k)
        EXPECT_EQ(file_text(path("victim" + std::to_string(k) + ".txt")), "precious\n") << planted[k];
    for (const std::string &name : planted) {
        struct stat st {};
        EXPECT_EQ(lstat(path(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});
    EXPECT_EQ(temporaries(path("plots")), std::vector<std::string>{});
}

// A report file the user points at a stream is written through it.
TEST_F(OutputSafety, JsonToStandardOutputIsWrittenThrough)
{
    Result r = run("--listing listing.txt --json /dev/stdout -e 'dualmap data=x; tables a, b; run;'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.out.find("\"name\": \"Inertias\""), std::string::npos) << r.out;
}

// Two runs replacing one CSV data set at once: whichever wins, the data
// and the schema beside it come from the same run.
// The files a process has open under folder, as the links of /proc show
// them (an unnamed temporary file reads "folder/#123 (deleted)").
std::vector<std::string> open_files_under(pid_t pid, const std::string &folder)
{
    std::vector<std::string> out;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    if (!d)
        return out;
    while (const dirent *e = readdir(d)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).compare(0, folder.size() + 1, folder + "/") == 0)
            out.emplace_back(target, static_cast<size_t>(n));
    }
    closedir(d);
    return out;
}

// A run stopped by SIGTERM or SIGHUP while an output data set is half
// written: the old data set stays, and no temporary file is left. The run
// is held at a known point without timing: its listing goes to a named
// pipe of one page that this test never reads, so the run stops in a write
// once the first BY group's listing and part of the second's fill the
// pipe. By then the OUTF= data set holds the first group's records, and it
// cannot be committed before the third group's listing is written.
TEST_F(OutputSafety, ASignalDuringAWriteKeepsTheOldDataSet)
{
    std::string csv = "g,a,b\n";
    std::istringstream x(file_text(path("x.csv")));
    std::string line;
    std::getline(x, line);
    std::vector<std::string> records;
    while (std::getline(x, line))
        records.push_back(line.substr(0, line.rfind(',')));
    for (const char *g : {"1", "2", "3"})
        for (const std::string &r : records)
            csv += std::string(g) + "," + r + "\n";
    write("g.csv", csv);
    const std::string dm = "dualmap data=g outf=cells; tables a, b; by g; run;";
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        write("cells.csv", "old\n1\n");
        write("cells.schema.json", "{}\n");
        std::remove(path("listing.fifo").c_str());
        ASSERT_EQ(mkfifo(path("listing.fifo").c_str(), 0600), 0);
        const std::string binary = std::string(DUALMAP_BINARY_DIR) + "/dualmap";
        // Held open for reading before the run starts, so that no write of
        // the run ever finds the pipe without a reader.
        const int fd = open(path("listing.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fcntl(fd, F_SETPIPE_SZ, 4096), 4096);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(125);
            execl(binary.c_str(), binary.c_str(), "--log", "run.log", "--listing", "listing.fifo", "-e", dm.c_str(),
                  static_cast<char *>(nullptr));
            _exit(126);
        }
        // The listing (some 7,700 bytes) cannot all enter the pipe, so the
        // step cannot end: once the data set's temporary file is open it
        // stays open. The state is looked at until it is reached.
        bool writing = false;
        for (int look = 0; look < 60000 && !writing; ++look) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the run ended early:\n" << file_text(path("run.log"));
            for (const std::string &f : open_files_under(child, dir_))
                writing = writing || f.find("(deleted)") != std::string::npos || f.find("/.cells.") != std::string::npos;
            if (!writing)
                usleep(1000);
        }
        ASSERT_TRUE(writing) << "the run never opened a temporary file";
        ASSERT_EQ(kill(child, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(file_text(path("cells.csv")), "old\n1\n");
        EXPECT_EQ(file_text(path("cells.schema.json")), "{}\n");
        EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});
        close(fd);
    }
}

TEST_F(OutputSafety, ConcurrentWritersLeaveAConsistentPair)
{
    // one run writes two dimensions, the other one: different variables
    std::string program_a, program_b;
    for (int k = 0; k < 15; ++k) {
        program_a += "dualmap data=x outc=oc dimens=2; tables a, b; run;\n";
        program_b += "dualmap data=x outc=oc dimens=1; tables a, b; run;\n";
    }
    write("a.dm", program_a);
    write("b.dm", program_b);
    const std::string cmd = std::string("cd ") + dir_ + " && (" + DUALMAP_BINARY_DIR +
                            "/dualmap --listing la.txt --log la.log a.dm & " + DUALMAP_BINARY_DIR +
                            "/dualmap --listing lb.txt --log lb.log b.dm & wait)";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream oc(file_text(path("oc.csv")));
    std::string line;
    ASSERT_TRUE(std::getline(oc, line));
    std::vector<std::string> names;
    const nlohmann::json schema = nlohmann::json::parse(file_text(path("oc.schema.json")));
    for (const auto &v : schema["variables"])
        names.push_back(v["name"]);
    EXPECT_EQ(split(line), names);
    EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});
}

}  // namespace
