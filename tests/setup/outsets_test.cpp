// The variables setup declares for the OUTC= and OUTF= data sets, read back
// from the header line of the CSV files a whole procedure run writes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/module_harness.h"

namespace {

std::string header(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(OutputDataSets, Variables)
{
    // Two groups (s) of one 4 x 4 table of g by city with an association,
    // and per observation three numbers that are not proportional: every
    // case below can be analysed, so its step ends well and writes.
    static const int counts[4][4] = {{5, 1, 1, 2}, {1, 4, 2, 1}, {2, 1, 6, 1}, {1, 3, 1, 5}};
    static const char *const g[4] = {"ab", "c", "d", "e"}, *const city[4] = {"Paris", "Rome", "Oslo", "Lima"};
    std::string data = "s,name,g,n,city,w,x\n";
    int k = 0;
    for (const char *s : {"F", "M"})
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int r = 0; r < counts[i][j]; ++r, ++k)
                    data += std::string(s) + ",r" + std::to_string(k) + "," + g[i] + "," + std::to_string(1 + k % 3) +
                            "," + city[j] + "," + std::to_string(1 + k * 7 % 5) + "," + std::to_string(1 + k * 3 % 4) +
                            "\n";
    const std::string dims2 = "Quality,Mass,Inertia,Dim1,Dim2,Contr1,Contr2,SqCos1,SqCos2,Best1,Best2,Best";
    struct Case {
        const char *statements;
        std::string outc;  // empty: no OUTC= in the statements
        std::string outf;
    } cases[] = {
        {"dualmap data=d outc=oc outf=of; tables g, city;", "_TYPE_,_NAME_," + dims2,
         "_TYPE_,g,city,Count,Percent"},
        // Two row variables: the generic names.
        {"dualmap data=d outf=of; tables g n, city;", "", "_TYPE_,Row,Column,Count,Percent"},
        // BY variables first; SOURCE adds the variable-name columns.
        {"dualmap data=d outc=oc outf=of source; tables g, city; by s;",
         "s,_TYPE_,_VAR_,_NAME_," + dims2, "s,_TYPE_,_ROWVAR_,_COLVAR_,g,city,Count,Percent"},
        // An ID variable takes the place of _NAME_.
        {"dualmap data=d outc=oc; var n w x; id name;", "_TYPE_,name," + dims2, ""},
        {"dualmap data=d outc=oc dimens=3; tables g, city;",
         "_TYPE_,_NAME_,Quality,Mass,Inertia,Dim1,Dim2,Dim3,Contr1,Contr2,Contr3,SqCos1,SqCos2,SqCos3,"
         "Best1,Best2,Best3,Best",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statements);
        dmtest::HostFixture fx;
        fx.write_work_file("d.csv", data);
        int code = fx.run_driver(c.statements);
        EXPECT_EQ(code, 0) << fx.log();
        if (!c.outc.empty()) {
            EXPECT_EQ(header(fx.work_dir() + "/oc.csv"), c.outc) << fx.log();
        }
        if (!c.outf.empty()) {
            EXPECT_EQ(header(fx.work_dir() + "/of.csv"), c.outf) << fx.log();
        }
    }
}

}  // namespace
