// The catalogue of bad inputs, through the real command: each gives its own
// message and return code, and loses nothing else: the next step of the
// same program still runs to code 0, and files already there stay as they
// were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/cli/command.h"

namespace {

using clitest::Command;
using clitest::Result;
using dmtest::file_text;

// A step that must still run after the bad one.
const char *kGoodStep = " dualmap data=x; tables a, b; run;";

// Files in dir whose name starts with prefix.
int files_named(const std::string &dir, const char *prefix)
{
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0)
                ++n;
        closedir(d);
    }
    return n;
}

class BadInputs : public Command {};

TEST_F(BadInputs, EachGivesItsMessageAndTheNextStepRuns)
{
    struct Case {
        const char *name;
        std::map<std::string, std::string> files;
        const char *step;
        const char *message;
        int code;
    } cases[] = {
        {"unterminated quote", {{"u.csv", "a,b\np,w\nq,\"x\n"}}, "dualmap data=u; tables a, b; run;",
         "file ./u.csv: line 3: a quoted field that starts on this line is never closed", 3000},
        {"ragged row", {{"r.csv", "a,b\np,w\nq\n"}}, "dualmap data=r; tables a, b; run;",
         "file ./r.csv: line 3 has 1 field, but the header names 2 variables", 3000},
        {"text in a numeric column",
         {{"t.csv", "a,n\np,1\nq,abc\n"}, {"t.schema.json", "{\"variables\":{\"n\":{\"type\":\"numeric\"}}}"}},
         "dualmap data=t; tables a, n; run;",
         "line 3, column 2 (n): 'abc' is not a number, but the variable is numeric", 3000},
        {"non-square Burt table", {{"b.csv", "x,y,p,q\n2,0,1,1\n0,2,0,2\n1,0,1,0\n"}},
         "dualmap data=b mca nvars=2; var x y p q; run;", "needs a square, symmetric table", 108},
        {"asymmetric Burt table", {{"b.csv", "x,y,p,q\n2,0,1,1\n1,2,0,2\n1,0,1,0\n1,2,0,3\n"}},
         "dualmap data=b mca nvars=2; var x y p q; run;", "needs a square, symmetric table", 108},
        {"a count of 1E102", {{"h.csv", "id,c1,c2\nr1,1e102,1\nr2,1,2\nr3,2,1\n"}},
         "dualmap data=h; var c1 c2; id id; run;", "The input value 1e+102 is too large", 108},
        {"unknown variable", {}, "dualmap data=x; tables a, zz; run;",
         "line 1, column 27: variable 'zz' is not in data set x (its variables are a, b, n).", 3000},
        {"variable of the wrong type", {}, "dualmap data=x; var a b; run;",
         "variable 'a' is character, but VAR accepts numeric variables only.", 3000},
        {"conflicting options", {}, "dualmap data=x nvars=2; tables a, b; run;",
         "NVARS= can be used only with MCA and the VAR statement.", 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &f : c.files)
            write(f.first, f.second);
        Result r = run(std::string("-e '") + c.step + kGoodStep + "'");
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("step 1 ended with return code " + std::to_string(c.code) + "."),
                  std::string::npos) << r.log;
        EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
    }
}

TEST_F(BadInputs, ABYGroupWithoutCompleteCasesDoesNotStopTheNextGroup)
{
    // group 1: both cases lack a value; group 2 is the 4 x 4 table of x.
    std::string csv = "g,a,b\n1,p,\n1,,x\n";
    std::istringstream rows(file_text(dir_ + "/x.csv"));
    std::string line;
    std::getline(rows, line);
    while (std::getline(rows, line))
        csv += "2," + line.substr(0, 3) + "\n";
    write("g.csv", csv);
    Result r = run("-e 'dualmap data=g; tables a, b; by g; run;'");
    EXPECT_NE(r.log.find("Observations dropped because a TABLES variable has a missing value: 2."),
              std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Fewer than 2 active rows"), std::string::npos) << r.log;
    // the second group is analysed: its listing holds the coordinates
    EXPECT_NE(r.out.find("g=2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Column Coordinates"), std::string::npos) << r.out;
    EXPECT_NE(r.log.find("step 1 ended with return code 108."), std::string::npos) << r.log;
}

TEST_F(BadInputs, AnUnwritableOutputDirectoryLeavesTheExistingDataSet)
{
    // The library's directory admits no new file. Root may write anywhere,
    // so as root the command runs as the unprivileged user nobody.
    const std::string ro = dir_ + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    write("ro/oc.csv", "old,content\n1,2\n");
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir_ + "/x.csv").c_str(), 0644), 0);
    const std::string as_user = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    Result r = run("--lib ro=ro -e 'dualmap data=x outc=ro.oc; tables a, b; run;" + std::string(kGoodStep) + "'",
                   as_user);
    EXPECT_EQ(r.status, 1) << r.out << r.log;
    EXPECT_NE(r.log.find("data set ro.oc: cannot create ro/oc.csv"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Permission denied"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
    EXPECT_EQ(file_text(ro + "/oc.csv"), "old,content\n1,2\n");
    EXPECT_EQ(files_named(ro, "oc"), 1);
}

TEST_F(BadInputs, AFullScratchDiskEndsTheStepWith1020AndLeavesNoFile)
{
    // 60,000 weighted cases of three variables of 20 levels: the raw data
    // (1.9 MB with the weight, which a weighted MCA stores) do not fit a
    // store of 1 MB and go to the scratch file, which may not grow past
    // 200 KiB (the file size limit; the signal it raises is ignored, so the
    // write fails with EFBIG as on a full disk).
    std::string csv = "a,b,c,w\n";
    uint64_t state = 7;
    for (int i = 0; i < 60000; ++i) {
        csv += 'l';
        for (int k = 0; k < 3; ++k) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            csv += std::to_string((state >> 33) % 20) + (k < 2 ? ",m" : ",1\n");
        }
    }
    write("big.csv", csv);
    const std::string scratch = dir_ + "/scratch";
    ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
    Result r = run("--tmp scratch --memsize 1M -e 'dualmap data=big mca; tables a b c; weight w; run;" +
                       std::string(kGoodStep) + "'",
                   "trap \"\" XFSZ; ulimit -f 200; ");
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("the matrix store's utility file failed"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 1 ended with return code 1020."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("step 2 ended with return code 0."), std::string::npos) << r.log;
    EXPECT_EQ(files_named(scratch, ""), 2);   // "." and ".." only
}

}  // namespace
