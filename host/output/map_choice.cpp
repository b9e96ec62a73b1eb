// Choosing the maps and their points as the graphs arrive.
#include "host/output/map_choice.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "host/text.h"

namespace host::output {

namespace {

// A dimension number: only digits (blanks around them), 1 or more; 0 when
// the text is anything else.
int dimension_number(const std::string &text)
{
    const std::string digits = trim(text, " \t");
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    errno = 0;
    const long n = std::strtol(digits.c_str(), nullptr, 10);
    return errno == ERANGE || n > INT_MAX ? 0 : static_cast<int>(n);
}

std::string subtitle_of(const DimensionPair &pair)
{
    return "Dimension " + std::to_string(pair.y) + " versus Dimension " + std::to_string(pair.x);
}

// g drawn on pair: the axes and the titles that name them.
Graph on_pair(const Graph &g, const DimensionPair &pair)
{
    Graph out = g;
    out.x = pair.x;
    out.y = pair.y;
    out.subtitle = subtitle_of(pair);
    // the title names the pair as its ending ("Row and Column Points: Dimension 2 versus Dimension 1")
    const bool ends_with_pair = !g.subtitle.empty() && g.title.size() >= g.subtitle.size() &&
                                g.title.compare(g.title.size() - g.subtitle.size(), g.subtitle.size(), g.subtitle) == 0;
    if (ends_with_pair)
        out.title = g.title.substr(0, g.title.size() - g.subtitle.size()) + out.subtitle;
    else
        out.title = g.head.empty() ? out.subtitle : g.head + ": " + out.subtitle;
    return out;
}

// What a step's choice keeps between its graphs.
struct StepMaps {
    MapChoice choice;
    std::function<void(const std::string &)> warn;
    std::string drawn_group;     // BY line and group of the graphs drawn last
    bool drew_any = false;
    std::set<std::pair<int, int>> warned_pairs;
    bool warned_empty = false;
};

// Passes g on with the chosen points; a map left without any point (that
// had some) is dropped with one warning per step.
void pass_points(StepMaps &s, Graph g, const Sinks &inner)
{
    const size_t before = g.points.size();
    std::vector<PlotPoint> kept;
    for (PlotPoint &p : g.points) {
        if (point_selected(p, s.choice.points))
            kept.push_back(std::move(p));
    }
    g.points = std::move(kept);
    if (before > 0 && g.points.empty()) {
        if (!s.warned_empty)
            s.warn("--plot-points " + s.choice.points_text + " leaves no point on the map \"" + g.title +
                   "\" (a multiple analysis maps only categories, which are columns), so it is left out; "
                   "give --plot-points a class of points the map has.");
        s.warned_empty = true;
        return;
    }
    if (inner.graph)
        inner.graph(g);
}

void choose(StepMaps &s, const Graph &g, const Sinks &inner)
{
    if (s.choice.dims.empty()) {
        pass_points(s, g, inner);
        return;
    }
    // the step's further pairs of a BY group drawn already are dropped
    const std::string group = g.by + '\n' + std::to_string(g.group_id);
    if (s.drew_any && group == s.drawn_group)
        return;
    s.drew_any = true;
    s.drawn_group = group;
    const int computed = static_cast<int>(g.axis_titles.size());
    for (const DimensionPair &pair : s.choice.dims) {
        if (pair.x <= computed && pair.y <= computed) {
            pass_points(s, on_pair(g, pair), inner);
            continue;
        }
        if (s.warned_pairs.insert({pair.x, pair.y}).second)
            s.warn("--plot-dims " + std::to_string(pair.x) + "," + std::to_string(pair.y) + " asks for dimension " +
                   std::to_string(std::max(pair.x, pair.y)) + ", but this step computed " + std::to_string(computed) +
                   (computed == 1 ? " dimension" : " dimensions") + ", so that map is left out; ask for DIMENS=" +
                   std::to_string(std::max(pair.x, pair.y)) + " in the step or give a pair within 1 to " +
                   std::to_string(computed) + ".");
    }
}

}  // namespace

std::string parse_dimension_pair(const std::string &text, DimensionPair *out)
{
    const std::string fix = "--plot-dims needs two different dimension numbers X,Y (X on the horizontal axis), "
                            "e.g. --plot-dims 1,3, and is repeated for more maps; got '" + text + "'";
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return fix;
    const int x = dimension_number(text.substr(0, comma)), y = dimension_number(text.substr(comma + 1));
    if (x < 1 || y < 1 || x == y)
        return fix;
    *out = {x, y};
    return "";
}

std::string parse_point_selection(const std::string &text, PointSelection *out)
{
    const std::string fix = "--plot-points needs all, rows, columns or active, or active with one side "
                            "(rows,active or columns,active); got '" + text + "'";
    bool rows = false, columns = false, active = false, all = false;
    size_t words = 0;
    for (size_t at = 0; at <= text.size(); ++words) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string word = lower(trim(text.substr(at, comma - at), " \t"));
        if (word == "rows")
            rows = true;
        else if (word == "columns")
            columns = true;
        else if (word == "active")
            active = true;
        else if (word == "all")
            all = true;
        else
            return fix;
        at = comma + 1;
    }
    if (all && words > 1)
        return fix;
    out->rows = rows || !columns;
    out->columns = columns || !rows;
    out->supplementary = !active;
    return "";
}

bool point_selected(const PlotPoint &point, const PointSelection &selection)
{
    const std::string g = trim(point.group);
    bool row, supplementary;
    if (g == "Row" || g == "Sup Row" || g == "Column" || g == "Sup Col" || g == "Active" || g == "Sup") {
        row = g == "Row" || g == "Sup Row";
        supplementary = g == "Sup Row" || g == "Sup Col" || g == "Sup";
    } else {
        row = point.index == 1 || point.index == 3;
        supplementary = point.index == 3 || point.index == 4;
    }
    return (row ? selection.rows : selection.columns) && (selection.supplementary || !supplementary);
}

Sinks map_choice_sinks(Sinks inner, const MapChoice &choice, std::function<void(const std::string &)> warn)
{
    auto state = std::make_shared<StepMaps>();
    state->choice = choice;
    state->warn = std::move(warn);
    // Only maps are chosen; every other kind of output passes through as is.
    Sinks sinks = inner;
    sinks.graph = [state, inner](const Graph &g) { choose(*state, g, inner); };
    return sinks;
}

}  // namespace host::output
