// A store much smaller than the cases: a multiple analysis of 50,000 cases
// of ten variables with --memsize 640K (13 bytes a case, the proportion of
// 10,000,000 cases in 128M) must give the listing and the OUTC= data set of
// the run without a limit, byte for byte. The raw data (4 MB) and every
// matrix with one row per case then live on the scratch file, and the
// level coding works through them a block at a time.
#include <fstream>
#include <sstream>

#include "tests/cli/command.h"

namespace {

using clitest::Command;
using clitest::Result;

class Memsize : public Command {
protected:
    std::string read(const std::string &name)
    {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Memsize, CappedStoreGivesTheResultsOfTheUnlimitedOne)
{
    // Ten variables of 3 to 12 levels, each a noisy copy of one trait so
    // the analysis has structure, and a weight. Weighted, the MCA stores
    // the raw data, which the capped store moves to the utility file;
    // unweighted, its Burt table is counted as they are read.
    std::string csv = "v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,w\n";
    uint64_t state = 20261215;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    for (int i = 0; i < 50000; ++i) {
        uint64_t trait = next() % 1000;
        for (int k = 0; k < 10; ++k) {
            int levels = 3 + k;
            uint64_t level = next() % 3 == 0 ? next() % levels : trait * levels / 1000;
            csv += std::string(1, static_cast<char>('a' + k)) + std::to_string(level + 1) + ",";
        }
        csv += std::to_string(1 + i % 4) + "\n";
    }
    write("cases.csv", csv);
    for (const char *weight : {" weight w;", ""}) {
        SCOPED_TRACE(*weight ? "weighted" : "unweighted");
        const std::string step = "-e 'proc dualmap data=cases mca outc=work.";
        const std::string rest = std::string("; tables v0-v9;") + weight + " run;'";
        Result full = run("--noplots --listing full.lst " + step + "full" + rest);
        ASSERT_EQ(full.status, 0) << full.log;
        Result capped = run("--noplots --memsize 640K --listing capped.lst " + step + "capped" + rest);
        ASSERT_EQ(capped.status, 0) << capped.log;
        if (*weight) {
            EXPECT_NE(capped.log.find("matrices are being moved to the utility file"), std::string::npos)
                << capped.log;
        }
        std::string listing = read("full.lst");
        EXPECT_NE(listing.find("Inertia"), std::string::npos);
        EXPECT_EQ(read("capped.lst"), listing);
        std::string outc = read("full.csv");
        EXPECT_GT(outc.size(), 1000u);
        EXPECT_EQ(read("capped.csv"), outc);
    }
}

}  // namespace
