// The HTML report of real runs in a real browser. Headless Chromium
// renders the report, and a script added to a copy of it reads the boxes
// the browser actually drew: on every map no two labels overlap and every
// label's nearest point is its own. The maps are those of FactoMineR's tea
// (a multiple analysis of 45 active and 44 supplementary categories) and
// children (a ready table with supplementary rows and columns), of a
// 100-point synthetic table, and of the bundled fruit survey, whose map
// must also hold one marker per region and fruit.
//
// Chromium is a test dependency (Debian package "chromium"). When it is
// missing the tests are skipped with the reason shown, unless
// DUALMAP_REQUIRE_ALL=1, where they fail rather than pass without having
// looked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/report/run_support.h"
#include "tests/report/svg_reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/module_harness.h"

namespace {

constexpr int kWidth = 1000, kHeight = 2400;

std::string chromium(const std::string &args)
{
    // bounded: a browser that hangs fails the test instead of the suite; its
    // profile stays in the test's directory
    return "timeout 60 chromium --headless --disable-gpu --no-sandbox --hide-scrollbars "
           "--user-data-dir=chrome-profile " + args;
}

// Skips (or, with DUALMAP_REQUIRE_ALL=1, fails) the calling test when there
// is no browser.
#define REQUIRE_CHROMIUM(dir)                                                                 \
    DMTEST_NEED(rtest::shell(dir, "command -v chromium").status == 0,                          \
                "chromium is not installed (Debian package: chromium): the browser tests did not run")

uint32_t big_endian(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
        v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}

// What the browser drew of one map.
struct Drawn {
    struct Label {
        long point;
        rtest::Box box;
        std::string text;
    };
    std::vector<Label> labels;
    std::map<long, std::pair<double, double>> markers;  // point -> centre
    size_t titled_markers = 0;                          // markers with a tooltip
};

// Reads the client boxes of every map's labels and markers from the report
// at dir/html, through a copy with a measuring script (the report itself
// has none).
std::vector<Drawn> measure(const std::string &dir, const std::string &html)
{
    static const char kScript[] = R"(<script>
const maps = [];
for (const svg of document.querySelectorAll('svg.configplot')) {
  const m = {labels: [], markers: [], titled: 0};
  for (const t of svg.querySelectorAll('text.label')) {
    const r = t.getBoundingClientRect();
    m.labels.push([+t.getAttribute('data-point'), r.left, r.top, r.right, r.bottom, t.textContent]);
  }
  for (const p of svg.querySelectorAll('.marker')) {
    const r = p.getBoundingClientRect();
    m.markers.push([+p.getAttribute('data-point'), (r.left + r.right) / 2, (r.top + r.bottom) / 2]);
    if (p.querySelector('title')) m.titled++;
  }
  maps.push(m);
}
const pre = document.createElement('pre');
pre.id = 'measured';
pre.textContent = JSON.stringify(maps);
document.body.appendChild(pre);
</script>
)";
    std::string page = dmtest::file_text(dir + "/" + html);
    const size_t end = page.rfind("</body>");
    if (end == std::string::npos)
        return {};
    page.insert(end, kScript);
    std::ofstream(dir + "/measure.html", std::ios::binary) << page;
    rtest::Run dom = rtest::shell(dir, chromium("--window-size=" + std::to_string(kWidth) + "," +
                                                std::to_string(kHeight) + " --dump-dom file://" + dir +
                                                "/measure.html 2>/dev/null"));
    const size_t at = dom.out.find("<pre id=\"measured\">");
    if (dom.status != 0 || at == std::string::npos)
        return {};
    const size_t from = at + std::string("<pre id=\"measured\">").size();
    const auto json = nlohmann::json::parse(rtest::decode(dom.out.substr(from, dom.out.find("</pre>", from) - from)));
    std::vector<Drawn> out;
    for (const auto &m : json) {
        Drawn d;
        for (const auto &l : m["labels"])
            d.labels.push_back({l[0].get<long>(), {l[1].get<double>(), l[2].get<double>(), l[3].get<double>(),
                                                   l[4].get<double>()}, l[5].get<std::string>()});
        for (const auto &p : m["markers"])
            d.markers[p[0].get<long>()] = {p[1].get<double>(), p[2].get<double>()};
        d.titled_markers = m["titled"].get<size_t>();
        out.push_back(std::move(d));
    }
    return out;
}

double distance(const std::pair<double, double> &p, const rtest::Box &b)
{
    const double dx = std::max({b.x0 - p.first, 0.0, p.first - b.x1});
    const double dy = std::max({b.y0 - p.second, 0.0, p.second - b.y1});
    return std::hypot(dx, dy);
}

// The properties every drawn map must have; returns the labels shown.
size_t check_map(const Drawn &d)
{
    EXPECT_EQ(d.titled_markers, d.markers.size()) << "every point carries a tooltip";
    for (size_t i = 0; i < d.labels.size(); ++i) {
        const Drawn::Label &a = d.labels[i];
        for (size_t j = i + 1; j < d.labels.size(); ++j)
            EXPECT_EQ(rtest::overlap(a.box, d.labels[j].box), 0.0) << a.text << " / " << d.labels[j].text;
        const auto own = d.markers.find(a.point);
        if (own == d.markers.end()) {
            ADD_FAILURE() << a.text << " has no marker";
            continue;
        }
        const double mine = distance(own->second, a.box);
        for (const auto &[point, centre] : d.markers) {
            if (point != a.point) {
                EXPECT_LT(mine, distance(centre, a.box)) << a.text << " stands as near point " << point;
            }
        }
    }
    return d.labels.size();
}

TEST(BrowserReport, FruitReportRendersWithEveryPoint)
{
    const std::string dir = rtest::fruit_dir();
    REQUIRE_CHROMIUM(dir);
    rtest::Run r = rtest::dualmap(dir, "fruit.dm --listing list.txt --html report.html");
    ASSERT_EQ(r.status, 0) << r.out << r.log;

    // the screenshot: a PNG of the window's size, well beyond a blank page
    rtest::Run shot = rtest::shell(dir, chromium("--window-size=" + std::to_string(kWidth) + "," +
                                                 std::to_string(kHeight) + " --screenshot=" + dir +
                                                 "/report.png file://" + dir + "/report.html"));
    ASSERT_EQ(shot.status, 0) << shot.out;
    const std::string png = dmtest::file_text(dir + "/report.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), static_cast<uint32_t>(kWidth));
    EXPECT_EQ(big_endian(png, 20), static_cast<uint32_t>(kHeight));
    EXPECT_GT(png.size(), 30000u) << "the screenshot looks blank";

    // the DOM the browser built: one map, one marker and one label per point
    rtest::Run dom = rtest::shell(dir, chromium("--dump-dom file://" + dir + "/report.html 2>/dev/null"));
    ASSERT_EQ(dom.status, 0) << dom.out;
    size_t svg_at = dom.out.find("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"configplot\"");
    ASSERT_NE(svg_at, std::string::npos) << dom.out.substr(0, 2000);
    EXPECT_EQ(dom.out.find("class=\"configplot\"", dom.out.find("class=\"configplot\"", svg_at) + 1), std::string::npos);
    const auto all = rtest::elements(dom.out.substr(svg_at, dom.out.find("</svg>", svg_at) - svg_at));
    const rtest::Crossing c = rtest::fruit_crossing();
    std::set<std::string> want = c.regions, labels;
    want.insert(c.fruits.begin(), c.fruits.end());
    const auto label_elements = rtest::with_class(all, "label");
    for (const rtest::Element &e : label_elements)
        labels.insert(e.text);
    EXPECT_EQ(label_elements.size(), want.size());
    EXPECT_EQ(labels, want);
    EXPECT_EQ(rtest::with_class(all, "marker").size(), want.size());
    // regions are the rows (circles), fruits the columns (squares)
    const auto markers = rtest::with_class(all, "marker");
    EXPECT_EQ(rtest::with_class(markers, "m1").size(), c.regions.size());
    EXPECT_EQ(rtest::with_class(markers, "m2").size(), c.fruits.size());
    // two classes: the map has a legend
    EXPECT_EQ(rtest::with_class(all, "legend").size(), 1u);
    EXPECT_EQ(rtest::with_class(all, "legend-marker").size(), 2u);
    // every table title of the page survived the browser's parse
    EXPECT_NE(dom.out.find("<p class=\"title\">Row Coordinates</p>"), std::string::npos);

    const auto maps = measure(dir, "report.html");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(check_map(maps[0]), want.size());
}

// A fresh directory holding the named fixtures of tests/data.
std::string data_dir(std::initializer_list<const char *> names)
{
    std::string dir = rtest::fruit_dir();
    for (const char *name : names)
        std::ofstream(dir + "/" + name, std::ios::binary)
            << dmtest::file_text(std::string(DUALMAP_SOURCE_DIR) + "/tests/data/" + name);
    return dir;
}

// A 90 x 10 table of counts from a fixed generator: 100 points on one map.
void write_synthetic(const std::string &dir)
{
    std::ofstream out(dir + "/synthetic.csv", std::ios::binary);
    out << "name";
    for (int c = 1; c <= 10; ++c)
        out << ",c" << c;
    out << "\n";
    uint64_t state = 12345;
    for (int r = 1; r <= 90; ++r) {
        out << "row " << r;
        for (int c = 1; c <= 10; ++c) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            out << "," << 1 + static_cast<int>((state >> 33) % 40);
        }
        out << "\n";
    }
}

struct MapCase {
    const char *what;
    const char *program;
    size_t points;      // on the first map
};

class BrowserMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(BrowserMaps, LabelsNeverOverlapAndStandNearestTheirOwnPoint)
{
    const MapCase c = GetParam();
    const std::string dir = data_dir({"tea.csv", "children.csv"});
    REQUIRE_CHROMIUM(dir);
    write_synthetic(dir);
    std::ofstream(dir + "/map.dm", std::ios::binary) << c.program;
    rtest::Run r = rtest::dualmap(dir, "map.dm --listing list.txt --html report.html");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    const auto maps = measure(dir, "report.html");
    ASSERT_FALSE(maps.empty()) << "no map measured";
    EXPECT_EQ(maps[0].markers.size(), c.points);
    for (const Drawn &d : maps) {
        const size_t shown = check_map(d);
        EXPECT_GT(shown, 0u);
        // a label left off is counted in the note under its map
        if (shown < d.markers.size()) {
            const std::string note =
                std::to_string(d.markers.size() - shown) + " of " + std::to_string(d.markers.size()) + " labels left off";
            EXPECT_NE(dmtest::file_text(dir + "/report.html").find(note), std::string::npos) << note;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Data, BrowserMaps,
    ::testing::Values(
        MapCase{"tea",
                "dualmap data=tea mca;\n"
                "  tables breakfast tea_time evening lunch dinner always home work tearoom friends resto pub\n"
                "         Tea How_with sugar how where price sex SPC Sport age_Q frequency escape_exoticism\n"
                "         spirituality healthy diuretic friendliness iron_absorption feminine sophisticated\n"
                "         slimming exciting relaxing effect_on_health;\n"
                "  supplementary sex SPC Sport age_Q frequency escape_exoticism spirituality healthy diuretic\n"
                "         friendliness iron_absorption feminine sophisticated slimming exciting relaxing\n"
                "         effect_on_health;\n"
                "run;\n",
                89},
        MapCase{"children",
                "dualmap data=children;\n"
                "  var unqualified cep bepc high_school_diploma university thirty fifty more_fifty;\n"
                "  supplementary thirty fifty more_fifty;\n"
                "  id word;\n"
                "  weight weight;\n"
                "run;\n",
                26},
        MapCase{"synthetic_100",
                "dualmap data=synthetic;\n"
                "  var c1-c10;\n"
                "  id name;\n"
                "run;\n",
                100}),
    [](const auto &info) { return std::string(info.param.what); });

}  // namespace
