// Running the command from tests, and reading the survey's CSV directly.
#include "tests/report/run_support.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/module_harness.h"

namespace rtest {

// stat succeeds for any existing path, files and folders alike.
bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The files are copied byte for byte from the source tree's examples into the work directory,
// replacing earlier copies.
std::string fruit_dir()
{
    std::string dir = dmtest::test_settings().work_dir;
    for (const char *name : {"fruit.csv", "fruit.dm"})
        std::ofstream(dir + "/" + name, std::ios::binary)
            << dmtest::file_text(std::string(DUALMAP_SOURCE_DIR) + "/examples/" + name);
    return dir;
}

Run shell(const std::string &dir, const std::string &sh_command)
{
    Run r;
    // 2>&1 merges standard error into the captured output.
    FILE *p = popen(("cd " + dir + " && " + sh_command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // The pipe is read in 4096-byte chunks until fread returns 0 at end of output.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    // status is -1 when popen failed or the command did not exit normally.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

Run dualmap(const std::string &dir, const std::string &args)
{
    std::string log = dir + "/run.log";
    // The old log is removed first, so a run that writes no log cannot pass off an earlier one.
    std::remove(log.c_str());
    Run r = shell(dir, std::string(DUALMAP_BINARY_DIR) + "/dualmap --work . --log " + log + " " + args);
    r.log = dmtest::file_text(log);
    return r;
}

Crossing fruit_crossing()
{
    Crossing c;
    std::istringstream in(dmtest::file_text(std::string(DUALMAP_SOURCE_DIR) + "/examples/fruit.csv"));
    std::string line;
    std::getline(in, line);   // id,region,fruit,age
    // Each line is split at commas. Field 1 is the region and field 2 the fruit, and lines with
    // fewer than three fields are skipped.
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string s;
        while (std::getline(fields, s, ','))
            f.push_back(s);
        if (f.size() < 3)
            continue;
        c.counts[f[1]][f[2]] += 1;
        c.regions.insert(f[1]);
        c.fruits.insert(f[2]);
        c.total += 1;
    }
    return c;
}

// Pearson chi-square over every region by fruit cell. Each expected count is row total times
// column total over the grand total. For example, totals 10, 6 and 20 give e = 3, and an observed
// 5 adds 4/3. A pair that was never counted is observed as 0.
double Crossing::chi_square() const
{
    std::map<std::string, double> row, col;
    for (const auto &[r, cells] : counts)
        for (const auto &[f, n] : cells) {
            row[r] += n;
            col[f] += n;
        }
    double chi = 0;
    for (const std::string &r : regions)
        for (const std::string &f : fruits) {
            double e = row[r] * col[f] / total;
            auto it = counts.at(r).find(f);
            double o = it == counts.at(r).end() ? 0 : it->second;
            chi += (o - e) * (o - e) / e;
        }
    return chi;
}

}  // namespace rtest
