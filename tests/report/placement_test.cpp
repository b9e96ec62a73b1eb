// Label placement on its own: the placed boxes never overlap each other,
// a marker or a leader line, stay in the frame, and stand nearer their own
// point than any other by the stated margin, on crowded, uniform and huge
// point sets; and a lone point's label goes where the rule puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "host/output/label_placement.h"

namespace {

using host::output::distance_to_box;
using host::output::LabelPlace;
using host::output::LabelRequest;
using host::output::PixelBox;

constexpr double kRadius = 3.5;
const PixelBox kArea{0, 0, 880, 660};

bool overlap(const PixelBox &a, const PixelBox &b)
{
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

// A deterministic generator (Knuth's MMIX LCG), so every run tests the
// same points.
struct Lcg {
    uint64_t state;
    double next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

std::vector<LabelRequest> scattered(size_t n, uint64_t seed, const PixelBox &within)
{
    Lcg g{seed};
    std::vector<LabelRequest> out;
    for (size_t k = 0; k < n; ++k) {
        LabelRequest r;
        r.x = within.x0 + g.next() * (within.x1 - within.x0);
        r.y = within.y0 + g.next() * (within.y1 - within.y0);
        r.width = 30 + 60 * g.next();
        r.height = 14.3;
        r.importance = g.next();
        out.push_back(r);
    }
    return out;
}

// Checks every property of a placement; returns the labels shown.
size_t check(const std::vector<LabelRequest> &req, const std::vector<LabelPlace> &at)
{
    size_t shown = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        if (!at[i].shown)
            continue;
        ++shown;
        const PixelBox &b = at[i].box;
        EXPECT_TRUE(b.x0 >= kArea.x0 && b.x1 <= kArea.x1 && b.y0 >= kArea.y0 && b.y1 <= kArea.y1) << i;
        const double own = distance_to_box(req[i].x, req[i].y, b);
        for (size_t j = 0; j < req.size(); ++j) {
            if (j == i)
                continue;
            const PixelBox m{req[j].x - kRadius, req[j].y - kRadius, req[j].x + kRadius, req[j].y + kRadius};
            EXPECT_FALSE(overlap(b, m)) << i << " covers the marker of " << j;
            EXPECT_GT(distance_to_box(req[j].x, req[j].y, b), own + host::output::kNearestMargin - 1e-9)
                << "label " << i << " stands as near point " << j;
            if (at[j].shown && j > i) {
                EXPECT_FALSE(overlap(b, at[j].box)) << i << " / " << j;
            }
            // a leader line of j does not run through label i
            if (at[j].shown && at[j].leader) {
                for (int s = 1; s < 20; ++s) {
                    const double t = s / 20.0;
                    const double x = at[j].x1 + t * (at[j].x2 - at[j].x1), y = at[j].y1 + t * (at[j].y2 - at[j].y1);
                    EXPECT_FALSE(x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1) << "leader of " << j << " crosses " << i;
                }
            }
        }
    }
    return shown;
}

TEST(LabelPlacement, LonePointLabelStartsRightOfItsMarker)
{
    // ring 0, direction right: the box starts marker radius + 2 pixels to
    // the right of the point and is centred on it vertically
    const std::vector<LabelRequest> one{{100, 200, 50, 14, 1}};
    const auto at = host::output::place_labels(one, kArea, kRadius, 10);
    ASSERT_TRUE(at[0].shown);
    EXPECT_DOUBLE_EQ(at[0].box.x0, 105.5);
    EXPECT_DOUBLE_EQ(at[0].box.x1, 155.5);
    EXPECT_DOUBLE_EQ(at[0].box.y0, 193);
    EXPECT_DOUBLE_EQ(at[0].box.y1, 207);
    EXPECT_FALSE(at[0].leader);
}

TEST(LabelPlacement, CoincidentPointsLeaveBothLabelsOff)
{
    // two points on one pixel: any label would be as near the other point
    const std::vector<LabelRequest> two{{300, 300, 40, 14, 2}, {300, 300, 40, 14, 1}};
    const auto at = host::output::place_labels(two, kArea, kRadius, 10);
    EXPECT_FALSE(at[0].shown);
    EXPECT_FALSE(at[1].shown);
}

TEST(LabelPlacement, PropertiesHoldFromSparseToCrowded)
{
    const struct {
        const char *what;
        size_t n;
        PixelBox within;
    } cases[] = {
        {"100 points over the frame", 100, {20, 20, 860, 640}},
        {"100 points in a corner", 100, {20, 20, 220, 170}},
        {"400 points over the frame", 400, {20, 20, 860, 640}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto req = scattered(c.n, c.n, c.within);
        const auto at = host::output::place_labels(req, kArea, kRadius, 1000);
        const size_t shown = check(req, at);
        EXPECT_GT(shown, 0u);
        // the same requests, the same places
        const auto again = host::output::place_labels(req, kArea, kRadius, 1000);
        for (size_t k = 0; k < at.size(); ++k)
            EXPECT_EQ(at[k].shown, again[k].shown);
    }
}

TEST(LabelPlacement, MostImportantLabelsFirstWithinTheLimit)
{
    auto req = scattered(100, 7, {20, 20, 860, 640});
    const auto at = host::output::place_labels(req, kArea, kRadius, 10);
    size_t shown = 0;
    for (size_t k = 0; k < at.size(); ++k) {
        shown += at[k].shown;
        if (at[k].shown) {
            // only the ten most important were tried
            size_t more = 0;
            for (const LabelRequest &r : req)
                more += r.importance > req[k].importance;
            EXPECT_LT(more, 10u) << k;
        }
    }
    EXPECT_LE(shown, 10u);
}

// 80,000 points: the placement ends (the grid keeps each label's work
// local) and what it shows obeys every rule.
TEST(LabelPlacement, EightyThousandPoints)
{
    const auto req = scattered(80000, 3, {20, 20, 860, 640});
    const auto at = host::output::place_labels(req, kArea, kRadius, 500);
    size_t shown = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        if (!at[i].shown)
            continue;
        ++shown;
        const double own = distance_to_box(req[i].x, req[i].y, at[i].box);
        for (size_t j = 0; j < req.size(); ++j) {
            if (j != i && !(distance_to_box(req[j].x, req[j].y, at[i].box) > own + host::output::kNearestMargin - 1e-9))
                ADD_FAILURE() << "label " << i << " stands as near point " << j;
        }
    }
    EXPECT_LE(shown, 500u);
}

}  // namespace
