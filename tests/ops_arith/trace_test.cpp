// The operation frame of the arithmetic routines: entry and exit lines
// with matrix names, the general-path lines, and the print request of the
// fill letters whose input is not shown.
#include <gtest/gtest.h>

#include "tests/ops_arith/arith_fixture.h"

namespace {

TEST(ArithTrace, EntryExitAndGeneralLines)
{
    auto host = arith::make_host("zmacomflow=2 zmageneral");
    EXPECT_EQ(arith::with_store(*host, [&] {
        zmacb()->mem.limit = 0;
        zmaname(1, "IN", 0, 0, 0, 0);
        zmaname(2, "IN2", 0, 0, 0, 0);
        zmaname(3, "OUT", 0, 0, 0, 0);
        arith::put(1, 2, 2, 'r', {4, 3, 2, 1});
        arith::put(2, 2, 2, 'r', {1, 1, 1, 1});
        zmascop(3, 1.5, '*', 1);
        zmaelop(3, ' ', 1, '+', 2);
        zmaelop(3, 'c', 1, 'i', 2);
        zmaredu(3, 1, '+', 'r');
        zmasort(3, 1);
        EXPECT_EQ(arith::diff(arith::stored(3), {1, 0, 1, 0}), "");
    }), -1);
    const std::string log = host->log();
    const char *lines[] = {
        "zmascop: 3 OUT = 1.5 * 1 IN.",   "zmascop: general r(*).", "zmascop: rc=0.",
        "zmaelop: 3 OUT ( ) = 1 IN + 2 IN2.", "zmaelop: general r = r + r.",
        "zmaelop: 3 OUT (c) = 1 IN i 2 IN2.", "zmaelop: general c = r i r.",
        "zmaredu: 3 OUT = 1 IN (+ r).",   "zmaredu: rc=0.",
        "zmasort: 3 OUT 1 IN.",           "zmasort: rc=0.",
    };
    for (const char *line : lines)
        EXPECT_EQ(arith::count_of(log, line), 1) << line << "\n" << log;
    EXPECT_EQ(arith::count_of(log, "zmaelop: rc=0."), 2);
    EXPECT_EQ(arith::count_of(log, "zmasort general."), 2);   // one per column
}

TEST(ArithTrace, FillInputNotShown)
{
    auto host = arith::make_host("zmaprint=2");
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 1, 2, 'r', {1, 2});
        zmascop(2, 0.0, 'c', 1);
        zmascop(2, 1.0, 'i', 1);
        zmascop(2, 1.0, '+', 1);
    }), -1);
    // said in the listing, where the input would have been printed
    const std::string log = host->listing();
    EXPECT_EQ(arith::count_of(log, "zmascop input not shown, operate = c."), 1);
    EXPECT_EQ(arith::count_of(log, "zmascop input not shown, operate = i."), 1);
    EXPECT_EQ(arith::count_of(log, "zmascop input not shown, operate = +."), 0);
}

}  // namespace
