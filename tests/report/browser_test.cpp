// The HTML report of a real run in a real browser: headless Chromium
// renders it to a screenshot and serialises the DOM it built, whose SVG
// must hold one marker and one label for every region and fruit of the
// survey. Chromium is a test dependency (Debian package "chromium"): when
// it is missing the test is skipped with that reason, and fails under
// DUALMAP_REQUIRE_ALL=1 rather than passing without having looked.
#include <gtest/gtest.h>

#include <set>

#include "tests/report/run_support.h"
#include "tests/report/svg_reader.h"
#include "tests/support/fixtures.h"

namespace {

constexpr int kWidth = 1000, kHeight = 2400;

std::string chromium(const std::string &args)
{
    // bounded: a browser that hangs fails the test instead of the suite; its
    // profile stays in the test's directory
    return "timeout 60 chromium --headless --disable-gpu --no-sandbox --hide-scrollbars "
           "--user-data-dir=chrome-profile " + args;
}

uint32_t big_endian(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
        v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}

TEST(BrowserReport, FruitReportRendersWithEveryPoint)
{
    const std::string dir = rtest::fruit_dir();
    DMTEST_NEED(rtest::shell(dir, "command -v chromium").status == 0,
                "chromium is not installed (Debian package: chromium); this test needs it");
    rtest::Run r = rtest::dualmap(dir, "fruit.dm --listing list.txt --html report.html");
    ASSERT_EQ(r.status, 0) << r.out << r.log;

    // the screenshot: a PNG of the window's size, well beyond a blank page
    rtest::Run shot = rtest::shell(dir, chromium("--window-size=" + std::to_string(kWidth) + "," +
                                                 std::to_string(kHeight) + " --screenshot=" + dir +
                                                 "/report.png file://" + dir + "/report.html"));
    ASSERT_EQ(shot.status, 0) << shot.out;
    const std::string png = rtest::read_file(dir + "/report.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), static_cast<uint32_t>(kWidth));
    EXPECT_EQ(big_endian(png, 20), static_cast<uint32_t>(kHeight));
    EXPECT_GT(png.size(), 30000u) << "the screenshot looks blank";

    // the DOM the browser built: one marker and one label per point
    rtest::Run dom = rtest::shell(dir, chromium("--dump-dom file://" + dir + "/report.html 2>/dev/null"));
    ASSERT_EQ(dom.status, 0) << dom.out;
    size_t svg_at = dom.out.find("<svg");
    ASSERT_NE(svg_at, std::string::npos) << dom.out.substr(0, 2000);
    EXPECT_EQ(dom.out.find("<svg", svg_at + 1), std::string::npos);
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
    EXPECT_EQ(rtest::with_class(all, "m1").size(), c.regions.size());
    EXPECT_EQ(rtest::with_class(all, "m2").size(), c.fruits.size());
    // every table title of the page survived the browser's parse
    EXPECT_NE(dom.out.find("<p class=\"title\">Row Coordinates</p>"), std::string::npos);
}

}  // namespace
