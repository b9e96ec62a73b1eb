// Greedy label placement against two grids: one of the boxes already taken
// (markers, labels, leader lines) and one of the points, for the nearest
// point test.
#include "host/output/label_placement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace host::output {

namespace {

constexpr double kGridCell = 24;
constexpr int kRings = 12;      // radii tried around a point
constexpr int kFarRing = 2;     // from this ring on, a leader line
constexpr double kLeaderStep = 3; // spacing of a leader line's samples

bool overlaps(const PixelBox &a, const PixelBox &b)
{
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

bool inside(const PixelBox &b, const PixelBox &area)
{
    return b.x0 >= area.x0 && b.x1 <= area.x1 && b.y0 >= area.y0 && b.y1 <= area.y1;
}

PixelBox padded(const PixelBox &b, double by)
{
    return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
}

// Items on a grid of square cells over area (items outside are kept in the
// border cells), so a query looks only at the items near it.
class Grid {
public:
    explicit Grid(const PixelBox &area)
        : area_(area),
          cols_(std::max(1, static_cast<int>(std::ceil((area.x1 - area.x0) / kGridCell)))),
          rows_(std::max(1, static_cast<int>(std::ceil((area.y1 - area.y0) / kGridCell)))),
          cells_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_))
    {
    }

    // Calls f(cell) for every cell b touches, until f returns true;
    // returns whether one did.
    template <typename F>
    bool any_cell(const PixelBox &b, F f) const
    {
        int c0 = cell(b.x0, area_.x0, cols_), c1 = cell(b.x1, area_.x0, cols_);
        int r0 = cell(b.y0, area_.y0, rows_), r1 = cell(b.y1, area_.y0, rows_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (f(cells_[index(r, c)]))
                    return true;
        return false;
    }

    void add(const PixelBox &b, size_t id)
    {
        int c0 = cell(b.x0, area_.x0, cols_), c1 = cell(b.x1, area_.x0, cols_);
        int r0 = cell(b.y0, area_.y0, rows_), r1 = cell(b.y1, area_.y0, rows_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cells_[index(r, c)].push_back(id);
    }

private:
    static int cell(double v, double origin, int n)
    {
        double k = std::floor((v - origin) / kGridCell);
        return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(n - 1)));
    }
    size_t index(int r, int c) const { return static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c); }

    PixelBox area_;
    int cols_, rows_;
    std::vector<std::vector<size_t>> cells_;
};

// The boxes taken so far.
class Taken {
public:
    explicit Taken(const PixelBox &area) : grid_(area) {}

    void add(const PixelBox &b)
    {
        grid_.add(b, boxes_.size());
        boxes_.push_back(b);
    }

    bool collides(const PixelBox &b) const
    {
        return grid_.any_cell(b, [&](const std::vector<size_t> &cell) {
            return std::any_of(cell.begin(), cell.end(), [&](size_t id) { return overlaps(b, boxes_[id]); });
        });
    }

private:
    Grid grid_;
    std::vector<PixelBox> boxes_;
};

// The box of a label w x h in direction (dx, dy) from (cx, cy) at radius.
PixelBox candidate(double cx, double cy, int dx, int dy, double radius, double w, double h)
{
    const double diagonal = 0.7071;
    double ax = cx + dx * radius * (dy ? diagonal : 1.0);
    double ay = cy + dy * radius * (dx ? diagonal : 1.0);
    PixelBox b;
    b.x0 = dx > 0 ? ax : dx < 0 ? ax - w : ax - w / 2;
    b.y0 = dy > 0 ? ay : dy < 0 ? ay - h : ay - h / 2;
    b.x1 = b.x0 + w;
    b.y1 = b.y0 + h;
    return b;
}

// The samples of the segment (x1, y1)-(x2, y2) as small boxes.
std::vector<PixelBox> segment_samples(double x1, double y1, double x2, double y2)
{
    const double length = std::hypot(x2 - x1, y2 - y1);
    const int n = std::max(1, static_cast<int>(std::ceil(length / kLeaderStep)));
    std::vector<PixelBox> out;
    for (int k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        const double x = x1 + t * (x2 - x1), y = y1 + t * (y2 - y1);
        out.push_back({x - 0.75, y - 0.75, x + 0.75, y + 0.75});
    }
    return out;
}

}  // namespace

double distance_to_box(double x, double y, const PixelBox &b)
{
    const double dx = std::max({b.x0 - x, 0.0, x - b.x1});
    const double dy = std::max({b.y0 - y, 0.0, y - b.y1});
    return std::hypot(dx, dy);
}

std::vector<LabelPlace> place_labels(const std::vector<LabelRequest> &requests, const PixelBox &area,
                                     double marker_radius, size_t max_labels)
{
    // Right, then left, then above and below: the reading order of a map.
    static const int kDirections[8][2] = {{1, 0}, {1, -1}, {1, 1}, {-1, 0}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}};
    std::vector<LabelPlace> places(requests.size());
    Taken taken(area);
    Grid points(area);
    for (size_t k = 0; k < requests.size(); ++k) {
        const LabelRequest &r = requests[k];
        const PixelBox marker{r.x - marker_radius, r.y - marker_radius, r.x + marker_radius, r.y + marker_radius};
        taken.add(marker);
        points.add({r.x, r.y, r.x, r.y}, k);
    }
    std::vector<size_t> order(requests.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return requests[a].importance > requests[b].importance; });
    if (order.size() > max_labels)
        order.resize(max_labels);

    // No other point within the label's distance to its own point plus
    // the margin.
    auto nearest_is_own = [&](size_t own, const PixelBox &b) {
        const double reach = distance_to_box(requests[own].x, requests[own].y, b) + kNearestMargin;
        return !points.any_cell(padded(b, reach), [&](const std::vector<size_t> &cell) {
            return std::any_of(cell.begin(), cell.end(), [&](size_t id) {
                return id != own && distance_to_box(requests[id].x, requests[id].y, b) <= reach;
            });
        });
    };

    for (size_t own : order) {
        const LabelRequest &r = requests[own];
        if (!(r.width > 0 && r.height > 0))
            continue;
        LabelPlace &place = places[own];
        for (int ring = 0; ring < kRings && !place.shown; ++ring) {
            const double radius = marker_radius + 2 + ring * r.height;
            for (const auto &d : kDirections) {
                const PixelBox b = candidate(r.x, r.y, d[0], d[1], radius, r.width, r.height);
                if (!inside(b, area) || taken.collides(padded(b, kLabelPadding)) || !nearest_is_own(own, b))
                    continue;
                std::vector<PixelBox> leader;
                double qx = 0, qy = 0, sx = 0, sy = 0;
                if (ring >= kFarRing) {
                    qx = std::clamp(r.x, b.x0, b.x1);
                    qy = std::clamp(r.y, b.y0, b.y1);
                    const double len = std::hypot(qx - r.x, qy - r.y);
                    sx = r.x + (qx - r.x) * (marker_radius + 1.5) / len;
                    sy = r.y + (qy - r.y) * (marker_radius + 1.5) / len;
                    leader = segment_samples(sx, sy, qx, qy);
                    // the sample touching the label itself is not a crossing
                    leader.pop_back();
                    if (std::any_of(leader.begin(), leader.end(), [&](const PixelBox &s) { return taken.collides(s); }))
                        continue;
                }
                place.shown = true;
                place.box = b;
                taken.add(padded(b, kLabelPadding));
                if (!leader.empty()) {
                    place.leader = true;
                    place.x1 = sx;
                    place.y1 = sy;
                    place.x2 = qx;
                    place.y2 = qy;
                    for (const PixelBox &s : leader)
                        taken.add(s);
                }
                break;
            }
        }
    }
    return places;
}

}  // namespace host::output
