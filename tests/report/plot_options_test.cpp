// The plot options of the dualmap command end to end on the fruit survey:
// --plot-dims and --plot-points checked on the SVG files' structure (axis
// titles, marker positions, classes of markers), the warnings of a pair a
// step did not compute, the usage errors before any step, and PNG files
// made by rsvg-convert (signature and IHDR size), including a converter
// that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "host/output/png_files.h"
#include "tests/report/run_support.h"
#include "tests/report/svg_reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/module_harness.h"

namespace {

using Json = nlohmann::json;

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// dualmap in dir with env (e.g. "PATH=...") before it.
rtest::Run dualmap_with(const std::string &dir, const std::string &env, const std::string &args)
{
    rtest::Run r = rtest::shell(dir, env + " " + DUALMAP_BINARY_DIR + "/dualmap --work . --log run.log " + args);
    r.log = dmtest::file_text(dir + "/run.log");
    return r;
}

// Every refused value names its option and the fix, and stops the run
// before any step: no listing, no plots folder.
TEST(PlotOptions, BadValuesStopTheRunBeforeAnyStep)
{
    const std::string dir = rtest::fruit_dir();
    ASSERT_EQ(rtest::shell(dir, "mkdir nobin").status, 0);
    struct Case {
        std::string env, args, message;
    };
    const std::string dims_fix = "--plot-dims needs two different dimension numbers X,Y (X on the horizontal axis), "
                                 "e.g. --plot-dims 1,3, and is repeated for more maps; got '";
    const Case cases[] = {
        {"", "--plot-dims 1", dims_fix + "1'"},
        {"", "--plot-dims 1,2 --plot-dims 2,2", dims_fix + "2,2'"},
        {"", "--plot-dims 1:3", dims_fix + "1:3'"},
        {"", "--plot-points rows,all",
         "--plot-points needs all, rows, columns or active, or active with one side (rows,active or "
         "columns,active); got 'rows,all'"},
        {"", "--plot-format gif --plots-dir plots", "--plot-format needs svg, png or both, got 'gif'"},
        {"", "--plot-format png",
         "--plot-format names the format of the plot files, which only --plots-dir writes; give --plots-dir DIR too"},
        {"PATH=" + dir + "/nobin", "--plot-format both --plots-dir plots",
         "--plot-format both needs the program rsvg-convert to make PNG files, and no folder of PATH holds it; "
         "install the Debian package librsvg2-bin (apt-get install librsvg2-bin) or use --plot-format svg"},
    };
    for (const Case &c : cases) {
        const rtest::Run r = dualmap_with(dir, c.env, "fruit.dm --listing list.txt " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find("dualmap: " + c.message + "\n"), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_FALSE(rtest::exists(dir + "/list.txt")) << c.args;
        EXPECT_FALSE(rtest::exists(dir + "/plots")) << c.args;
    }
}

// The SVG elements of a plot file.
std::vector<rtest::Element> svg_elements(const std::string &path)
{
    return rtest::elements(dmtest::file_text(path));
}

std::vector<std::string> texts_of(const std::vector<rtest::Element> &all, const std::string &cls)
{
    std::vector<std::string> out;
    for (const rtest::Element &e : rtest::with_class(all, cls))
        out.push_back(e.text);
    return out;
}

// Each chosen pair is a map of its own, in the order asked, with the step's
// further maps dropped; the markers stand at the coordinates of the chosen
// dimensions (one scale, y upwards). A pair beyond the dimensions of a step
// leaves that step's map out with a warning in the log, the HTML and JSON.
// The report's contribution charts follow the dimensions chosen.
TEST(PlotOptions, MapsShowTheChosenDimensions)
{
    const std::string dir = rtest::fruit_dir();
    write_text(dir + "/dims.dm", "dualmap data=fruit n=3; tables region, fruit; run;\n"
                                 "dualmap data=fruit n=2; tables region, fruit; run;\n");
    const rtest::Run r = rtest::dualmap(
        dir, "dims.dm --listing list.txt --json t.json --html r.html --plots-dir plots --plot-dims 1,3 --plot-dims 3,2");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    EXPECT_EQ(dmtest::files_in(dir + "/plots"), (std::vector<std::string>{"ConfigPlot-1-1.svg", "ConfigPlot-1-2.svg"}));

    const Json doc = Json::parse(dmtest::file_text(dir + "/t.json"));
    std::vector<Json> graphs;
    for (const Json &item : doc) {
        if (item.contains("points"))
            graphs.push_back(item);
    }
    ASSERT_EQ(graphs.size(), 2u);
    const int want_x[] = {1, 3}, want_y[] = {3, 2};
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("map " + std::to_string(k + 1));
        EXPECT_EQ(graphs[k]["step"], 1);
        EXPECT_EQ(graphs[k]["x"], want_x[k]);
        EXPECT_EQ(graphs[k]["y"], want_y[k]);
        const auto all = svg_elements(dir + "/plots/ConfigPlot-1-" + std::to_string(k + 1) + ".svg");
        const std::vector<std::string> titles = texts_of(all, "axis-title");
        ASSERT_EQ(titles.size(), 2u);
        EXPECT_EQ(titles[0].rfind("Dimension " + std::to_string(want_x[k]) + " (", 0), 0u) << titles[0];
        EXPECT_EQ(titles[1].rfind("Dimension " + std::to_string(want_y[k]) + " (", 0), 0u) << titles[1];
        EXPECT_NE(texts_of(all, "title").at(0).find("Dimension " + std::to_string(want_y[k]) + " versus Dimension " +
                                                    std::to_string(want_x[k])),
                  std::string::npos);
        // pixel = offset + scale * coordinate on the chosen dimensions
        const auto markers = rtest::with_class(all, "marker");
        const Json &points = graphs[k]["points"];
        ASSERT_EQ(markers.size(), points.size());
        ASSERT_EQ(markers.size(), 8u);  // four regions and four fruits
        auto centre = [&](size_t i) {
            const rtest::Box b = rtest::marker_box(markers[i]);
            return std::make_pair((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
        };
        auto coord = [&](size_t i, int dim) { return points[i]["coords"][dim - 1].get<double>(); };
        size_t lo = 0, hi = 0;
        for (size_t i = 0; i < markers.size(); ++i) {
            lo = coord(i, want_x[k]) < coord(lo, want_x[k]) ? i : lo;
            hi = coord(i, want_x[k]) > coord(hi, want_x[k]) ? i : hi;
        }
        const double scale = (centre(hi).first - centre(lo).first) / (coord(hi, want_x[k]) - coord(lo, want_x[k]));
        ASSERT_GT(scale, 0);
        for (size_t i = 0; i < markers.size(); ++i) {
            // positions are written to 0.01 px
            EXPECT_NEAR(centre(i).first - centre(lo).first, scale * (coord(i, want_x[k]) - coord(lo, want_x[k])), 0.02)
                << i;
            EXPECT_NEAR(centre(i).second - centre(lo).second, -scale * (coord(i, want_y[k]) - coord(lo, want_y[k])),
                        0.02)
                << i;
        }
    }
    // the second step computed two dimensions: both pairs warned about
    const std::string warning = "--plot-dims 1,3 asks for dimension 3, but this step computed 2 dimensions, so that "
                                "map is left out; ask for DIMENS=3 in the step or give a pair within 1 to 2.";
    EXPECT_NE(r.log.find("WARNING: --plot-dims 1,3 asks for dimension 3"), std::string::npos) << r.log;
    EXPECT_NE(dmtest::file_text(dir + "/r.html").find("WARNING: " + warning), std::string::npos);
    size_t step_two_warnings = 0;
    for (const Json &item : doc) {
        if (item["name"] == "Message" && item["level"] == "WARNING" && item["step"] == 2)
            step_two_warnings += item["text"].get<std::string>().rfind("--plot-dims ", 0) == 0;
    }
    EXPECT_EQ(step_two_warnings, 2u);
    // the report charts the contributions to the dimensions the maps show,
    // rows then columns of each step; the second step has no dimension 3
    std::vector<int> charted;
    const std::string html = dmtest::file_text(dir + "/r.html");
    const std::string head = "<title>Contributions to dimension ";
    for (size_t at = html.find(head); at != std::string::npos; at = html.find(head, at + 1))
        charted.push_back(std::atoi(html.c_str() + at + head.size()));
    EXPECT_EQ(charted, (std::vector<int>{1, 3, 2, 1, 3, 2, 1, 2, 1, 2}));
}

// Marker classes of a plot file: class number -> count.
std::map<int, int> marker_classes(const std::string &path)
{
    std::map<int, int> out;
    for (const rtest::Element &e : rtest::with_class(svg_elements(path), "marker")) {
        for (int k = 1; k <= 4; ++k)
            out[k] += e.has_class("m" + std::to_string(k));
    }
    for (auto it = out.begin(); it != out.end();)
        it = it->second == 0 ? out.erase(it) : std::next(it);
    return out;
}

// The classes of points each --plot-points keeps, on three steps: active
// and supplementary rows (age stacked as supplementary rows), active and
// supplementary columns, and a multiple analysis (categories only). The
// survey has 4 regions, 4 fruits and 3 age groups.
TEST(PlotOptions, MapsShowTheChosenPoints)
{
    const std::string dir = rtest::fruit_dir();
    write_text(dir + "/points.dm", "dualmap data=fruit; tables region age, fruit; supplementary age; run;\n"
                                   "dualmap data=fruit; tables region, fruit age; supplementary age; run;\n"
                                   "dualmap data=fruit mca; tables region fruit age; supplementary age; run;\n");
    using Classes = std::map<int, int>;
    struct Case {
        const char *choice;   // "" : the option not given
        Classes step1, step2, step3;  // empty: no map
    };
    const Classes none;
    const Case cases[] = {
        {"", {{1, 4}, {2, 4}, {3, 3}}, {{1, 4}, {2, 4}, {4, 3}}, {{1, 8}, {3, 3}}},
        {"all", {{1, 4}, {2, 4}, {3, 3}}, {{1, 4}, {2, 4}, {4, 3}}, {{1, 8}, {3, 3}}},
        {"rows", {{1, 4}, {3, 3}}, {{1, 4}}, none},
        {"columns", {{2, 4}}, {{2, 4}, {4, 3}}, {{1, 8}, {3, 3}}},
        {"active", {{1, 4}, {2, 4}}, {{1, 4}, {2, 4}}, {{1, 8}}},
        {"rows,active", {{1, 4}}, {{1, 4}}, none},
        {"columns,active", {{2, 4}}, {{2, 4}}, {{1, 8}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("--plot-points ") + c.choice);
        ASSERT_EQ(rtest::shell(dir, "rm -rf plots").status, 0);
        const std::string option = *c.choice ? std::string(" --plot-points ") + c.choice : "";
        const rtest::Run r = rtest::dualmap(dir, "points.dm --listing list.txt --plots-dir plots --plot-dims 1,2" + option);
        ASSERT_EQ(r.status, 0) << r.out << r.log;
        const Classes *want[] = {&c.step1, &c.step2, &c.step3};
        for (int step = 1; step <= 3; ++step) {
            const std::string file = dir + "/plots/ConfigPlot-" + std::to_string(step) + "-1.svg";
            if (want[step - 1]->empty()) {
                EXPECT_FALSE(rtest::exists(file)) << step;
                continue;
            }
            EXPECT_EQ(marker_classes(file), *want[step - 1]) << "step " << step;
            // the legend names the classes shown, and only those
            EXPECT_EQ(rtest::with_class(svg_elements(file), "legend-marker").size(), want[step - 1]->size());
        }
        const bool multiple_left_out = c.step3.empty();
        EXPECT_EQ(r.log.find("WARNING: --plot-points " + std::string(c.choice) + " leaves no point on the map") !=
                      std::string::npos,
                  multiple_left_out)
            << r.log;
    }
}

uint32_t big_endian(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
        v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}

// The viewBox width and height of an SVG document.
std::pair<double, double> view_size(const std::string &svg)
{
    const auto root = rtest::elements(svg).at(0);
    double x = 0, y = 0, w = 0, h = 0;
    std::sscanf(root.attrs.at("viewBox").c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h);
    return {w, h};
}

// Each plot also as PNG: a complete image (signature, IHDR first) of the
// SVG's size rounded up, in a plots folder whose name a shell would
// misread; with png alone no SVG file is written, and the listing names
// the files written.
TEST(PlotOptions, PngFilesBesideOrInPlaceOfSvg)
{
    DMTEST_NEED(!host::output::find_program("rsvg-convert").empty(),
                "rsvg-convert is not installed (Debian package: librsvg2-bin): the PNG plot files were not tested");
    const std::string dir = rtest::fruit_dir();
    write_text(dir + "/three.dm", "dualmap data=fruit n=3; tables region, fruit; run;\n");
    const std::string plots = "p l;o$ts";
    rtest::Run r = rtest::dualmap(dir, "three.dm --listing list.txt --plots-dir '" + plots + "' --plot-format both");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    const std::vector<std::string> files = dmtest::files_in(dir + "/" + plots);
    EXPECT_EQ(files, (std::vector<std::string>{"ConfigPlot-1-1.png", "ConfigPlot-1-1.svg", "ConfigPlot-1-2.png",
                                               "ConfigPlot-1-2.svg", "ConfigPlot-1-3.png", "ConfigPlot-1-3.svg"}));
    for (int n = 1; n <= 3; ++n) {
        const std::string base = dir + "/" + plots + "/ConfigPlot-1-" + std::to_string(n);
        const std::string png = dmtest::file_text(base + ".png");
        ASSERT_GT(png.size(), 33u) << n;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << n;
        EXPECT_EQ(big_endian(png, 8), 13u) << n;
        EXPECT_EQ(png.substr(12, 4), "IHDR") << n;
        const auto [w, h] = view_size(dmtest::file_text(base + ".svg"));
        EXPECT_EQ(big_endian(png, 16), static_cast<uint32_t>(std::ceil(w))) << n;
        EXPECT_EQ(big_endian(png, 20), static_cast<uint32_t>(std::ceil(h))) << n;
    }
    EXPECT_NE(dmtest::file_text(dir + "/list.txt")
                  .find("in " + plots + "/ConfigPlot-1-2.svg and " + plots + "/ConfigPlot-1-2.png\n"),
              std::string::npos);

    r = rtest::dualmap(dir, "three.dm --listing list.txt --plots-dir pngs --plot-format PNG --plot-dims 2,1");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    EXPECT_EQ(dmtest::files_in(dir + "/pngs"), std::vector<std::string>{"ConfigPlot-1-1.png"});
    EXPECT_NE(dmtest::file_text(dir + "/list.txt").find("in pngs/ConfigPlot-1-1.png\n"), std::string::npos);
}

// The converter gets no path and no shell: a fixed argument vector, the
// document on its standard input, and no credentials in its environment. When it fails, the run fails with its
// exit status and message, and what it wrote is not left as a PNG.
TEST(PlotOptions, AFailingConverterLeavesNoPng)
{
    const std::string dir = rtest::fruit_dir();
    ASSERT_EQ(rtest::shell(dir, "mkdir fakebin").status, 0);
    write_text(dir + "/fakebin/rsvg-convert", "#!/bin/sh\n"
                                              "printf '%s\\n' \"$@\" > '" + dir + "/args.txt'\n"
                                              "cat > '" + dir + "/stdin.svg'\n"
                                              "env > '" + dir + "/env.txt'\n"
                                              "printf 'half an image'\n"
                                              "echo 'converter broke' >&2\n"
                                              "exit 3\n");
    ASSERT_EQ(rtest::shell(dir, "chmod +x fakebin/rsvg-convert").status, 0);
    const rtest::Run r =
        dualmap_with(dir, "PGPASSWORD=secret LANG=C.UTF-8 PATH=" + dir + "/fakebin:/usr/bin:/bin", "fruit.dm --listing list.txt --plots-dir plots --plot-format both");
    EXPECT_EQ(r.status, 1) << r.out << r.log;
    EXPECT_NE(r.log.find("ERROR: cannot write plots/ConfigPlot-1-1.png: " + dir +
                         "/fakebin/rsvg-convert failed with exit status 3 (converter broke)"),
              std::string::npos)
        << r.log;
    // the SVG stays, written before; no PNG and no temporary file
    EXPECT_EQ(dmtest::files_in(dir + "/plots"), std::vector<std::string>{"ConfigPlot-1-1.svg"});
    const std::string svg = dmtest::file_text(dir + "/plots/ConfigPlot-1-1.svg");
    EXPECT_EQ(dmtest::file_text(dir + "/stdin.svg"), svg);
    // the locale passes, a password does not
    const std::string env = dmtest::file_text(dir + "/env.txt");
    EXPECT_NE(env.find("LANG=C.UTF-8\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("PGPASSWORD"), std::string::npos) << env;
    const auto [w, h] = view_size(svg);
    EXPECT_EQ(dmtest::file_text(dir + "/args.txt"), "--format=png\n--width=" +
                                                        std::to_string(static_cast<long>(std::ceil(w))) +
                                                        "\n--height=" +
                                                        std::to_string(static_cast<long>(std::ceil(h))) + "\n");
}

}  // namespace
