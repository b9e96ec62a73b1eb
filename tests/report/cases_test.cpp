// The report's account of the observations: per step and BY group, how
// many were read, used and dropped and why, at the top of the HTML report
// and in the JSON, checked against counts made by hand from a small data
// set with missing values and bad weights.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/report/run_support.h"
#include "tests/support/module_harness.h"

namespace {

using Json = nlohmann::json;

// Group 1: one row without A, one with a zero, one with a negative and one
// with a missing weight, three good rows. Group 2: one row without A, one
// without B, one with a zero weight, three good rows.
const char kData[] = "g,A,B,w\n"
                     "1,x,p,1\n"
                     "1,x,q,2\n"
                     "1,,p,1\n"
                     "1,y,q,0\n"
                     "1,y,p,-1\n"
                     "1,y,q,\n"
                     "1,x,p,3\n"
                     "2,x,p,1\n"
                     "2,y,q,1\n"
                     "2,,q,1\n"
                     "2,x,,2\n"
                     "2,y,p,1\n"
                     "2,x,q,0\n";

struct Expected {
    int step;
    std::string by_value;   // g's value; "" without BY
    int read, used, missing_value, missing_weight, zero_weight, negative_weight;
    std::string reason;     // the HTML report's words
};

// Counted by hand from kData.
const Expected kExpected[] = {
    {1, "1", 7, 3, 1, 1, 1, 1,
     "1 with a missing value of a TABLES variable; 1 with a missing weight; 1 with a zero weight; "
     "1 with a negative weight"},
    {1, "2", 6, 3, 2, 0, 1, 0, "2 with a missing value of a TABLES variable; 1 with a zero weight"},
    {2, "", 13, 10, 3, 0, 0, 0, "3 with a missing value of a TABLES variable"},
};

TEST(ReportCases, ReadUsedAndDroppedPerStepAndGroup)
{
    const std::string dir = dmtest::test_settings().work_dir;
    std::ofstream(dir + "/mw.csv", std::ios::binary) << kData;
    std::ofstream(dir + "/mw.dm") << "dualmap data=mw; tables A, B; weight w; by g; run;\n"
                                     "dualmap data=mw; tables A, B; run;\n";
    rtest::Run r = rtest::dualmap(dir, "mw.dm --html r.html --json r.json");
    ASSERT_TRUE(rtest::exists(dir + "/r.json")) << r.out << r.log;
    const Json doc = Json::parse(dmtest::file_text(dir + "/r.json"));
    const std::string html = dmtest::file_text(dir + "/r.html");

    std::vector<Json> cases;
    for (const Json &item : doc) {
        if (item.value("name", "") == "Cases")
            cases.push_back(item);
    }
    ASSERT_EQ(cases.size(), std::size(kExpected));
    // the summary's table of cases comes before the program and the first table
    const size_t table_at = html.find("<table class=\"cases\">");
    ASSERT_NE(table_at, std::string::npos);
    EXPECT_LT(table_at, html.find("<pre class=\"program\">"));
    EXPECT_LT(table_at, html.find("<p class=\"title\">"));
    size_t at = table_at;
    for (size_t k = 0; k < cases.size(); ++k) {
        const Expected &e = kExpected[k];
        const Json &c = cases[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(c["step"], e.step);
        const Json by = e.by_value.empty() ? Json::object() : Json::object({{"g", e.by_value}});
        EXPECT_EQ(c["by"], by);
        EXPECT_EQ(c["read"], e.read);
        EXPECT_EQ(c["used"], e.used);
        EXPECT_EQ(c["dropped"], e.read - e.used);
        EXPECT_EQ(c["reasons"]["missing_value"], e.missing_value);
        EXPECT_EQ(c["reasons"]["missing_weight"], e.missing_weight);
        EXPECT_EQ(c["reasons"]["zero_weight"], e.zero_weight);
        EXPECT_EQ(c["reasons"]["negative_weight"], e.negative_weight);
        EXPECT_EQ(c["reasons"]["cleared_counts"], 0);

        const std::string row = "<tr><td class=\"lab\">Step " + std::to_string(e.step) + "</td><td class=\"lab\">" +
                                (e.by_value.empty() ? "" : "g=" + e.by_value) + "</td><td class=\"num\">" +
                                std::to_string(e.read) + "</td><td class=\"num\">" + std::to_string(e.used) +
                                "</td><td class=\"num\">" + std::to_string(e.read - e.used) +
                                "</td><td class=\"lab\">" + e.reason + "</td></tr>";
        const size_t found = html.find(row, at);
        EXPECT_NE(found, std::string::npos) << row;
        if (found != std::string::npos)
            at = found;
    }
}

}  // namespace

namespace {

// VAR mode: an observation whose count is missing (b) or below zero (c)
// is left out of the table; the other three are used.
TEST(ReportCases, VarModeCountsClearedObservations)
{
    const std::string dir = dmtest::test_settings().work_dir;
    std::ofstream(dir + "/v.csv", std::ios::binary) << "id,x,y,z\na,1,2,3\nb,2,,1\nc,3,1,-2\nd,1,1,1\ne,2,2,2\n";
    std::ofstream(dir + "/v.dm") << "dualmap data=v; var x y z; id id; run;\n";
    rtest::Run r = rtest::dualmap(dir, "v.dm --html r.html --json r.json");
    ASSERT_TRUE(rtest::exists(dir + "/r.json")) << r.out << r.log;
    std::vector<Json> cases;
    for (const Json &item : Json::parse(dmtest::file_text(dir + "/r.json"))) {
        if (item.value("name", "") == "Cases")
            cases.push_back(item);
    }
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0]["read"], 5);
    EXPECT_EQ(cases[0]["used"], 3);
    EXPECT_EQ(cases[0]["dropped"], 2);
    EXPECT_EQ(cases[0]["reasons"]["cleared_counts"], 2);
    EXPECT_NE(dmtest::file_text(dir + "/r.html").find("<td class=\"lab\">2 with a missing or negative count</td>"),
              std::string::npos);
}

}  // namespace
