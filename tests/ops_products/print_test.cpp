// Matrix printing: the host's number formatter and text splitter, the
// layout engine's panels and page control, zmapmat's labels, headings and
// special cases, and zmaplab. Layout is checked against a canonicalised
// golden listing; numbers against hand-worked texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/listing/listing.h"
#include "tests/ops_products/products_fixture.h"
#include "zma/zma_print.h"

namespace {

using prodtest::make;
using prodtest::make_host;
using prodtest::with_store;

TEST(HostListing, FormatCodes)
{
    const struct {
        double value;
        int code, width;
        const char *text;
    } cases[] = {
        {1234.5, 99, 8, "  1234.5"},
        {3.0, 99, 6, "     3"},
        {0.000012346, 99, 10, "0.00001235"},
        {1e20, 99, 8, "1.00E+20"},
        {-2.0 / 3.0, 99, 8, "-0.66667"},
        {std::nan(""), 99, 5, "    ."},
        {2.5, 98, 6, "   2.5"},
        {7.0, 98, 6, "     7"},
        {12345.678, -99, 12, "1.234568E+04"},
        {3.14159, 2, 8, "    3.14"},
        {-0.001, 2, 8, "    0.00"},
        {0.000123, -2, 10, "  1.23E-04"},
        {123456789.0, 2, 6, " 1E+08"},
        {1e300, 99, 4, "****"},
        {-HUGE_VAL, 99, 6, "  -Inf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::format_code(c.value, c.code, c.width), c.text)
            << c.value << " code " << c.code << " width " << c.width;
}

TEST(HostListing, ChosenCodesAndSplitting)
{
    EXPECT_EQ(host::choose_code(123.4, 10), 5);
    EXPECT_EQ(host::choose_code(0.5, 12), 8);
    EXPECT_EQ(host::choose_code(1e12, 8), HOST_FMT_BEST);
    EXPECT_EQ(host::choose_code(0.0, 8), 0);
    auto pieces = host::split_text("alpha beta gamma", 11, 10);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].start, 0);
    EXPECT_EQ(pieces[0].length, 10);
    EXPECT_EQ(pieces[1].start, 11);
    EXPECT_EQ(pieces[1].length, 5);
    EXPECT_EQ(host::split_text("abcdefghij", 4, 2).size(), 2u);   // a long word is cut
    EXPECT_TRUE(host::split_text("   ", 10, 10).empty());
}

// The lines of a listing from the first line holding `from` on, with
// trailing blanks removed (and any trace or note dropped, should one
// stray into the listing).
std::string listing(const std::string &text, const std::string &from)
{
    size_t at = text.find(from);
    at = at == std::string::npos ? 0 : text.rfind('\n', at);
    std::istringstream in(text.substr(at == std::string::npos ? 0 : at + 1));
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("zma", 0) == 0 || line.rfind("NOTE:", 0) == 0)
            continue;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 3 x 20 on an 80-column line: panels of 7, 7 and 6 columns, each with
// its heading; worked by hand: label field 7 ("TESTMAT"), 73 left, width 8,
// pitch 10, 7 columns fit, 3 panels, 7 = ceil(20 / 3) each.
TEST(ZmaPmat, PanelsOfA3By20MatrixMatchTheGoldenListing)
{
    for (const std::string &words : prodtest::configurations()) {
        auto host = make_host(words, {{"LINESIZE", "80"}});
        EXPECT_EQ(with_store(*host, [&] {
            std::vector<double> v;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 20; ++j)
                    v.push_back(100.0 * (i + 1) + j + 1);
            make(12, 3, 20, 'r', v);
            zmaname(12, "TESTMAT", 0, 0, 0, 0);
            EXPECT_EQ(zmapmat(12, "zmaloc input"), 0);
        }), -1);
        std::string got = listing(host->listing(), "Matrix number 12(r): zmaloc input");
        std::string golden = read_file(std::string(DUALMAP_SOURCE_DIR) +
                                       "/tests/ops_products/golden/pmat_3x20.txt");
        EXPECT_EQ(got, golden) << words;
        // independent of the golden file: panel sizes and line widths
        std::istringstream in(got);
        std::string line;
        std::vector<int> panels;
        while (std::getline(in, line)) {
            EXPECT_LE(line.size(), 80u);
            if (line.find("TESTMAT") != std::string::npos) {
                int cols = 0;
                for (size_t at = line.find("Col"); at != std::string::npos; at = line.find("Col", at + 1))
                    ++cols;
                panels.push_back(cols);
            }
        }
        EXPECT_EQ(panels, (std::vector<int>{7, 7, 6}));
    }
}

TEST(ZmaPmat, PagesRepeatTitleAndHeading)
{
    auto host = make_host("", {{"LINESIZE", "80"}, {"PAGESIZE", "20"}});
    EXPECT_EQ(with_store(*host, [&] {
        std::vector<double> v(30 * 2);
        for (size_t k = 0; k < v.size(); ++k)
            v[k] = static_cast<double>(k);
        make(12, 30, 2, 'r', v);
        zmaname(12, "LONG", 0, 0, 0, 0);
        zmapmat(12, "pages");
    }), -1);
    std::string got = listing(host->listing(), "Matrix number 12(r): pages");
    int titles = 0, headings = 0, pages = 0;
    std::istringstream in(got);
    std::string line;
    while (std::getline(in, line)) {
        titles += line.find("Matrix number 12(r): pages") != std::string::npos;
        headings += line.find("LONG") != std::string::npos;
        pages += line == "\f";
    }
    EXPECT_GE(pages, 1);
    EXPECT_EQ(titles, pages + 1);
    EXPECT_EQ(headings, titles);
    EXPECT_NE(got.find("Row29"), std::string::npos);   // labels count from the base, 0
}

TEST(ZmaPmat, LabelsHeadingsAndSpecialMatrices)
{
    for (const std::string &words : prodtest::configurations()) {
        auto host = make_host(words, {{"LINESIZE", "80"}});
        EXPECT_EQ(with_store(*host, [&] {
            // row names from a label matrix; a column name matrix too short
            make(12, 2, 2, 'r', {1, 1e-13, -2, 3});
            make(13, 2, 1, 'r', {0, 0});
            zmakey(13, 'l');
            std::memcpy(zmawrit(13), "FIRST   SECOND  ", 16);
            zmaclea(0);
            make(14, 1, 1, 'r', {0});
            zmakey(14, 'l');
            std::memcpy(zmawrit(14), "ONLY    ", 8);
            zmaclea(0);
            zmaname(12, "NAMED", 13, 14, 0, 0);
            zmapmat(12, "labels");
            // a diagonal matrix prints as a row and stays diagonal
            make(15, 3, 3, 'd', {1, 0, 0, 0, 2, 0, 0, 0, 3});
            zmaname(15, "DIAG", 0, 0, 0, 0);
            zmapmat(15, "diag");
            int r, c;
            EXPECT_EQ(zmagord(15, &r, &c), 'd');
            EXPECT_EQ(r, 3);
            EXPECT_EQ(c, 3);
            // no rows, no argument
            zmaallo(16, 0, 5, 'r');
            zmaclea(0);
            zmapmat(16, "empty");
            zmapmat(ZMA_NOARG, "nothing");
        }), -1);
        const std::string log = host->log(), printed = host->listing();
        std::string named = listing(printed, "Matrix number 12(r): labels");
        EXPECT_NE(log.find("zmapmat: (nonfatal) matrix 12, too few column labels in 14."),
                  std::string::npos);
        // label field 6 ("SECOND"), 74 left: width 12, pitch 14 + 4 extra = 18;
        // the panel (42 wide) starts at column 20
        const std::string pad(19, ' '), gap(17, ' ');
        EXPECT_NE(named.find(pad + "NAMED " + gap.substr(3) + "Col0" + gap.substr(3) + "Col1\n"),
                  std::string::npos) << named;
        EXPECT_NE(named.find(pad + "FIRST " + gap + "1" + gap + "0\n"), std::string::npos) << named;
        EXPECT_NE(named.find(pad + "SECOND" + gap.substr(1) + "-2" + gap + "3\n"), std::string::npos)
            << named;
        EXPECT_NE(log.find("zmapmat: Diagonal matrix will print as a row vector for debugging."),
                  std::string::npos);
        std::string diag = listing(printed, "Matrix number 15(d): diag");
        // one row of three: label field 4, pitch 18, the panel starts at 12
        EXPECT_NE(diag.find(std::string(11, ' ') + "Row0" + std::string(17, ' ') + "1" +
                            std::string(17, ' ') + "2" + std::string(17, ' ') + "3\n"),
                  std::string::npos) << diag;
        EXPECT_EQ(diag.find("Row1"), std::string::npos) << diag;
        // a matrix with nothing to print is only named, in the log
        EXPECT_NE(log.find("Matrix number 16(r): empty -- zero rows or columns"), std::string::npos);
        EXPECT_NE(log.find("(noarg) -- nothing"), std::string::npos);
        EXPECT_EQ(log.find("Matrix number 12(r): labels"), std::string::npos) << log;
    }
}

TEST(ZmaPmat, HexDumpUnderTheDebugWord)
{
    auto host = make_host("zmahex");
    EXPECT_EQ(with_store(*host, [&] {
        make(12, 1, 2, 'r', {1.0, -2.0});
        zmapmat(12, "hex");
    }), -1);
    EXPECT_NE(host->listing().find("000000000000F03F 00000000000000C0"), std::string::npos)
        << host->listing();
}

// The layout engine on raw arrays: formats c, p and the small-value form.
TEST(ZmaPmat, EngineFormatsAndShapes)
{
    auto host = make_host("", {{"LINESIZE", "80"}});
    EXPECT_EQ(with_store(*host, [&] {
        const double a[6] = {5.0, 0.00001, 0.5, -1.0, 0.00002, 0.25};   // 3 x 2, r
        ZPMREQ q;
        std::memset(&q, 0, sizeof q);
        q.rows = 3;
        q.cols = 2;
        q.shape = 'r';
        q.array = a;
        q.ld = 2;
        q.width = 12;
        q.name = "C";
        q.format = 'c';
        q.small = 1;
        zpmprint(&q);     // column 1 code 8: 0.00001 is below 1e-3 -> -5
        q.format = 'p';
        q.name = "P";
        zpmprint(&q);
        q.shape = 'x';
        q.format = 'b';
        q.name = "X";
        zpmprint(&q);
    }), -1);
    const std::string log = host->listing();
    // width 12 and 4 of extra spacing: pitch 18; both columns get 8 decimals
    // (largest 5 and 1), and values below 1e-3 the scientific form with 5
    EXPECT_NE(log.find(" 5.00000000       1.00000E-05\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 0.50000000       -1.00000000\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 2.00000E-05        0.25000000\n"), std::string::npos) << log;
    // p: 6 positions, 4 decimals; below 0.0001 (negatives too) "<.0001"
    EXPECT_NE(log.find(" 5.0000            <.0001\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 0.5000            <.0001\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" <.0001            0.2500\n"), std::string::npos) << log;
    EXPECT_NE(host->log().find("zpmval: invalid shape=x"), std::string::npos);
}

TEST(ZmaPlab, TextCellsAndNumbers)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(12, 2, 2, 'r', {0, 2.5, 0, 0});
        zmakey(12, 'l');
        double *p = zmawrit(12);
        std::memcpy(&p[0], "ABCDEFGH", 8);
        std::memcpy(&p[2], "A-B C.D ", 8);
        std::memcpy(&p[3], "12345678", 8);
        zmaclea(0);
        EXPECT_EQ(zmaplab(12, "labels"), 0);
        EXPECT_EQ(zmaplab(13, "none"), 0);
    }), -1);
    const std::string log = host->listing();
    EXPECT_NE(log.find("Label matrix 12 - labels:\nABCDEFGH(   2.5)\nA-B C.D 12345678\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("Label matrix 13 is unallocated - none."), std::string::npos);
}

}  // namespace
