// The report options of the dualmap command end to end on the fruit
// survey: --json, --html and --plots-dir together, --noplots, BY groups, a
// failing later step, and a report file that cannot be written.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "tests/report/run_support.h"
#include "tests/support/module_harness.h"

namespace {

using Json = nlohmann::json;

const char kFruitStep[] = "dualmap data=fruit n=2; tables region, fruit; run;";

std::vector<Json> named(const Json &doc, const std::string &name)
{
    std::vector<Json> out;
    for (const Json &item : doc) {
        if (item["name"] == name)
            out.push_back(item);
    }
    return out;
}

bool no_temporary_files(const std::string &dir)
{
    for (const std::string &f : dmtest::files_in(dir)) {
        if (f.find(".tmp-") != std::string::npos)
            return false;
    }
    return true;
}

TEST(CommandReports, JsonHtmlAndPlotFilesAgree)
{
    const std::string dir = rtest::fruit_dir();
    ASSERT_EQ(rtest::shell(dir, "mkdir plots").status, 0);
    rtest::Run r = rtest::dualmap(dir, "fruit.dm --listing list.txt --json t.json --html r.html --plots-dir plots");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    const Json doc = Json::parse(dmtest::file_text(dir + "/t.json"));
    const std::string listing = dmtest::file_text(dir + "/list.txt");
    const std::string html = dmtest::file_text(dir + "/r.html");

    // every printed table, in the listing's order, titled as there and in the page
    size_t at = 0, html_at = 0, tables = 0;
    for (const Json &item : doc) {
        if (item.contains("points") || !item.contains("title") || item["title"].get<std::string>().empty())
            continue;
        const std::string title = item["title"];
        size_t next = listing.find(title + "\n", at);
        ASSERT_NE(next, std::string::npos) << title;
        at = next + 1;
        next = html.find("<p class=\"title\">" + title + "</p>", html_at);
        ASSERT_NE(next, std::string::npos) << title;
        html_at = next + 1;
        EXPECT_EQ(item["step"], 1);
        EXPECT_EQ(item["by"], Json::object());
        ++tables;
    }
    EXPECT_GE(tables, 10u);

    // the numbers at full precision: chi-square and inertia of the crossing,
    // worked out here from the CSV
    const rtest::Crossing c = rtest::fruit_crossing();
    const auto df = named(doc, "DF");
    ASSERT_EQ(df.size(), 1u);
    EXPECT_EQ(df[0]["columns"], Json::parse(R"(["Inertia", "ChiSq", "DF"])"));
    EXPECT_NEAR(df[0]["rows"][0][1].get<double>(), c.chi_square(), 1e-12 * c.chi_square());
    EXPECT_NEAR(df[0]["rows"][0][0].get<double>(), c.chi_square() / c.total, 1e-12);
    EXPECT_EQ(df[0]["rows"][0][2].get<double>(), (c.regions.size() - 1.0) * (c.fruits.size() - 1.0));

    // one plot of every region and fruit, also as its own file, the same SVG as in the page
    const auto plots = named(doc, "ConfigPlot");
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0]["x"], 1);
    EXPECT_EQ(plots[0]["y"], 2);
    std::set<std::string> labels, want = c.regions;
    want.insert(c.fruits.begin(), c.fruits.end());
    for (const Json &p : plots[0]["points"])
        labels.insert(p["label"].get<std::string>().substr(0, p["label"].get<std::string>().find_last_not_of(' ') + 1));
    EXPECT_EQ(labels, want);
    EXPECT_EQ(dmtest::files_in(dir + "/plots"), std::vector<std::string>{"ConfigPlot-1-1.svg"});
    const std::string svg = dmtest::file_text(dir + "/plots/ConfigPlot-1-1.svg");
    ASSERT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(html.find(svg), std::string::npos);
    EXPECT_TRUE(no_temporary_files(dir));
}

TEST(CommandReports, NoPlotsMeansNoGraphs)
{
    const std::string dir = rtest::fruit_dir();
    ASSERT_EQ(rtest::shell(dir, "mkdir plots").status, 0);
    rtest::Run r = rtest::dualmap(dir, "fruit.dm --noplots --json t.json --html r.html --plots-dir plots");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    const Json doc = Json::parse(dmtest::file_text(dir + "/t.json"));
    EXPECT_EQ(named(doc, "DF").size(), 1u);
    EXPECT_TRUE(named(doc, "ConfigPlot").empty());
    EXPECT_TRUE(dmtest::files_in(dir + "/plots").empty());
    EXPECT_EQ(dmtest::file_text(dir + "/r.html").find("class=\"configplot\""), std::string::npos);
}

TEST(CommandReports, ByGroupsKeepTheirValues)
{
    const std::string dir = rtest::fruit_dir();
    ASSERT_EQ(rtest::shell(dir, "mkdir plots").status, 0);
    rtest::Run r = rtest::dualmap(dir, "-e 'dualmap data=fruit n=2; tables fruit, age; by notsorted region; run;' "
                                "--json t.json --html r.html --plots-dir plots");
    const Json doc = Json::parse(dmtest::file_text(dir + "/t.json"));
    const auto plots = named(doc, "ConfigPlot");
    // the survey is grouped North, South, East, West
    const char *order[] = {"North", "South", "East", "West"};
    std::vector<std::string> groups;
    for (const Json &p : plots) {
        groups.push_back(p["by"]["region"]);
        EXPECT_EQ(p["by"].size(), 1u);
    }
    EXPECT_EQ(groups, std::vector<std::string>(std::begin(order), std::end(order))) << r.out << r.log;
    const auto first = named(doc, "Inertias");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0]["by"], Json::parse(R"({"region": "North"})"));
    EXPECT_EQ(dmtest::files_in(dir + "/plots"),
              (std::vector<std::string>{"ConfigPlot-1-1.svg", "ConfigPlot-1-2.svg", "ConfigPlot-1-3.svg",
                                        "ConfigPlot-1-4.svg"}));
    const std::string html = dmtest::file_text(dir + "/r.html");
    size_t at = 0;
    for (const char *g : order) {
        size_t next = html.find(std::string("<h3 class=\"by\">region=") + g + "</h3>", at);
        ASSERT_NE(next, std::string::npos) << g;
        at = next;
    }
}

// A later step that fails leaves the report of the steps before it.
TEST(CommandReports, FailingLaterStepKeepsEarlierOutput)
{
    const std::string dir = rtest::fruit_dir();
    rtest::Run r = rtest::dualmap(dir, std::string("-e '") + kFruitStep +
                                    " dualmap data=nosuch; tables a, b; run;' --json t.json --html r.html");
    EXPECT_EQ(r.status, 1) << r.out << r.log;
    const Json doc = Json::parse(dmtest::file_text(dir + "/t.json"));
    ASSERT_EQ(named(doc, "DF").size(), 1u);
    // the tables and the map are step 1's; step 2 shows only how it failed
    for (const Json &item : doc) {
        if (item["name"] != "Message" && item["name"] != "StepEnd") {
            EXPECT_EQ(item["step"], 1);
        }
    }
    const auto ends = named(doc, "StepEnd");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0]["failed"], false);
    EXPECT_EQ(ends[1]["step"], 2);
    EXPECT_EQ(ends[1]["failed"], true);
    size_t step2_errors = 0;
    for (const Json &m : named(doc, "Message"))
        step2_errors += m["step"] == 2 && m["level"] == "ERROR";
    EXPECT_GE(step2_errors, 1u);
    const std::string html = dmtest::file_text(dir + "/r.html");
    EXPECT_NE(html.find("<h2>Step 1</h2>"), std::string::npos);
    EXPECT_NE(html.find("class=\"configplot\""), std::string::npos);
    EXPECT_NE(html.find("<h2 class=\"failed\">Step 2</h2>\n<p class=\"failed\">The step failed with return code " +
                        std::to_string(ends[1]["code"].get<int>()) + ".</p>"),
              std::string::npos);
    EXPECT_NE(html.find("<li class=\"ERROR\">ERROR: "), std::string::npos);
}

// A report that could not be written is found before any step runs: the
// command stops as for any usage error, naming the option's file and the
// cause, and analyses nothing.
TEST(CommandReports, UnwritableReportIsFoundBeforeAnyStep)
{
    struct Case {
        const char *args;
        const char *message;
    };
    const Case cases[] = {
        {"--json nodir/t.json", "cannot write the JSON file nodir/t.json: the folder nodir does not exist"},
        {"--html nodir/r.html", "cannot write the HTML report nodir/r.html: the folder nodir does not exist"},
        {"--html .", "cannot write the HTML report .: it is a folder; give a file name"},
        {"--plots-dir nodir/plots", "cannot make the plots directory nodir/plots: the folder nodir does not exist"},
        {"--plots-dir fruit.csv", "cannot make the plots directory fruit.csv: fruit.csv is not a folder"},
    };
    for (const Case &c : cases) {
        const std::string dir = rtest::fruit_dir();
        rtest::Run r = rtest::dualmap(dir, std::string("fruit.dm --listing list.txt ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find("dualmap: " + std::string(c.message)), std::string::npos) << r.out;
        EXPECT_FALSE(rtest::exists(dir + "/list.txt")) << c.args;
    }
}

TEST(CommandReports, PlotsDirectoryIsMadeWhenMissing)
{
    const std::string dir = rtest::fruit_dir();
    rtest::Run r = rtest::dualmap(dir, "fruit.dm --listing list.txt --plots-dir plots");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    EXPECT_EQ(dmtest::files_in(dir + "/plots"), std::vector<std::string>{"ConfigPlot-1-1.svg"});
}

}  // namespace

namespace {

// --plot-labels caps the labels of a map (the note counts the rest) and
// --plot-size the plot area; a size that is not WIDTHxHEIGHT is a usage error.
TEST(CommandReports, PlotLabelsAndSizeOptions)
{
    const std::string dir = rtest::fruit_dir();
    rtest::Run r = rtest::dualmap(dir, "fruit.dm --listing list.txt --plots-dir plots --plot-labels 2 --plot-size 1200x900");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    const std::string svg = dmtest::file_text(dir + "/plots/ConfigPlot-1-1.svg");
    size_t labels = 0;
    for (size_t k = svg.find("class=\"label\""); k != std::string::npos; k = svg.find("class=\"label\"", k + 1))
        ++labels;
    EXPECT_EQ(labels, 2u);
    EXPECT_NE(svg.find("6 of 8 labels left off"), std::string::npos);
    // the fruit map is taller than wide: the height reaches 900 pixels
    EXPECT_NE(svg.find("height=\"900.00\""), std::string::npos);
    for (const char *bad : {"--plot-size 100x900", "--plot-size 1200", "--plot-size 1200x900px", "--plot-labels -3"}) {
        rtest::Run u = rtest::dualmap(dir, std::string("fruit.dm ") + bad);
        EXPECT_EQ(u.status, 2) << bad;
    }
}

}  // namespace
