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
    const char *data = "s,name,g,n,city,w\nF,r1,ab,1,Paris,2\nF,r2,c,2.5,Rome,1\nM,r3,ab,1,Oslo,3\n";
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
        {"dualmap data=d outc=oc; var n w; id name;", "_TYPE_,name," + dims2, ""},
        {"dualmap data=d outc=oc dimens=3; tables g, city;",
         "_TYPE_,_NAME_,Quality,Mass,Inertia,Dim1,Dim2,Dim3,Contr1,Contr2,Contr3,SqCos1,SqCos2,SqCos3,"
         "Best1,Best2,Best3,Best",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statements);
        dmtest::HostFixture fx;
        fx.write_work_file("d.csv", data);
        // The fixture is too small to analyse (its groups end with 108), but
        // a group that is abandoned still lets the run write its data sets.
        int code = fx.run_driver(c.statements);
        EXPECT_LT(code, 1008) << fx.log();
        if (!c.outc.empty()) {
            EXPECT_EQ(header(fx.work_dir() + "/oc.csv"), c.outc) << fx.log();
        }
        if (!c.outf.empty()) {
            EXPECT_EQ(header(fx.work_dir() + "/of.csv"), c.outf) << fx.log();
        }
    }
}

}  // namespace
