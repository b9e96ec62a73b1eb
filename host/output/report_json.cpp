// The report as JSON: machine-readable copies of the printed tables (and
// the points of each plot), with numbers at full precision, unlike the
// listing, which shows them in their column's format.
#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/output/report.h"

namespace host::output {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no literal for NaN or infinity, so any non-finite value is written as null rather than
// producing an unreadable document.
Json number(double v)
{
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// Keys keep their insertion order because Json is ordered_json. A name that repeats overwrites its
// earlier value. An empty list gives {} rather than null.
Json by_object(const ByValues &by)
{
    Json out = Json::object();
    for (const auto &nv : by)
        out[nv.first] = nv.second;
    return out;
}

Json table_json(const ReportItem &item)
{
    const Table &t = item.table;
    Json columns = Json::array();
    for (const Column &c : t.columns)
        columns.push_back(c.name);
    Json rows = Json::array();
    for (const auto &row : t.rows) {
        Json cells = Json::array();
        for (const Cell &c : row) {
            // A text cell is written as its text even if it is also flagged missing. A missing
            // numeric cell and a non-finite number both come out as null.
            if (c.is_text)
                cells.push_back(c.text);
            else if (c.missing)
                cells.push_back(nullptr);
            else
                cells.push_back(number(c.number));
        }
        rows.push_back(std::move(cells));
    }
    Json out;
    out["name"] = t.name;
    out["title"] = t.title;
    out["by"] = by_object(item.by);
    out["columns"] = std::move(columns);
    out["rows"] = std::move(rows);
    out["step"] = item.step;
    out["group"] = t.group;
    out["notes"] = t.notes;
    // "lines" is written only when there are lines, so a reader must treat a missing key as no
    // lines.
    if (!t.lines.empty())
        out["lines"] = t.lines;
    return out;
}

Json graph_json(const ReportItem &item)
{
    const Graph &g = item.graph;
    Json points = Json::array();
    for (const PlotPoint &p : g.points) {
        Json coords = Json::array();
        for (double v : p.coords)
            coords.push_back(number(v));
        Json point;
        point["label"] = p.label;
        point["group"] = p.group;
        point["index"] = p.index;
        point["coords"] = std::move(coords);
        points.push_back(std::move(point));
    }
    Json out;
    out["name"] = g.name;
    out["title"] = g.title;
    out["by"] = by_object(item.by);
    out["step"] = item.step;
    out["x"] = g.x;
    out["y"] = g.y;
    out["axis_titles"] = g.axis_titles;
    out["legend"] = g.legend;
    out["points"] = std::move(points);
    return out;
}

Json message_json(const ReportMessage &m)
{
    Json out;
    out["name"] = "Message";
    out["step"] = m.step;
    // m.by is written as it is, not through by_object.
    out["by"] = m.by;
    out["level"] = m.level;
    out["text"] = m.text;
    return out;
}

Json cases_json(const StepCases &s)
{
    const CaseCounts &c = s.counts;
    Json reasons;
    reasons["missing_value"] = c.missing_value;
    reasons["missing_weight"] = c.missing_weight;
    reasons["zero_weight"] = c.zero_weight;
    reasons["negative_weight"] = c.negative_weight;
    reasons["cleared_counts"] = c.cleared_counts;
    Json out;
    out["name"] = "Cases";
    out["step"] = s.step;
    out["by"] = by_object(s.by);
    out["read"] = c.read;
    // used and dropped come from CaseCounts itself, so the JSON always agrees with its own
    // arithmetic; "reasons" breaks down the drops.
    out["used"] = c.used();
    out["dropped"] = c.dropped();
    out["reasons"] = std::move(reasons);
    return out;
}

Json outcome_json(const StepOutcome &o)
{
    Json out;
    out["name"] = "StepEnd";
    out["step"] = o.step;
    out["code"] = o.code;
    // The raw code and its interpretation by step_failed are both written, so a reader needs no
    // table of codes.
    out["failed"] = step_failed(o.code);
    return out;
}

}  // namespace

std::string render_json(const Report &report)
{
    // Each step's tables and graphs, then its case counts, its messages and
    // how it ended; messages said outside any step (program errors) come first.
    Json out = Json::array();
    for (const ReportMessage &m : report.messages) {
        if (m.step == 0)
            out.push_back(message_json(m));
    }
    // next is the index of the item after the one just written, used to see whether the step
    // changes there.
    size_t next = 0;
    auto flush_step = [&](int step) {
        for (const StepCases &c : report.cases) {
            if (c.step == step)
                out.push_back(cases_json(c));
        }
        for (const ReportMessage &m : report.messages) {
            if (m.step == step)
                out.push_back(message_json(m));
        }
        for (const StepOutcome &o : report.steps) {
            if (o.step == step)
                out.push_back(outcome_json(o));
        }
    };
    // These are steps whose cases, messages and outcome are already written, so the pass over
    // report.steps does not write them twice.
    std::vector<int> flushed;
    for (const ReportItem &item : report.items) {
        out.push_back(item.is_graph ? graph_json(item) : table_json(item));
        ++next;
        // The items of one step are expected to be adjacent. For item steps [1, 1, 2], step 1 is
        // flushed after the second item (the next item has step 2) and step 2 after the third
        // (next == size).
        const bool last_of_step = next == report.items.size() || report.items[next].step != item.step;
        // Step 0 items get no trailer here, because step 0 messages were written at the top.
        if (last_of_step && item.step != 0) {
            flush_step(item.step);
            flushed.push_back(item.step);
        }
    }
    // steps that delivered nothing (a step failing early)
    for (const StepOutcome &o : report.steps) {
        // Steps with no items are appended after all items, in report.steps order. The linear find
        // is fine for the few steps a report has.
        if (std::find(flushed.begin(), flushed.end(), o.step) == flushed.end()) {
            flush_step(o.step);
            flushed.push_back(o.step);
        }
    }
    // Labels are host texts of any bytes; a byte that is not UTF-8 becomes
    // U+FFFD rather than making the whole document fail.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace host::output
