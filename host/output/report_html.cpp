// The report as one HTML page. Everything it shows is inline: the style
// sheet, and each plot as an SVG element, so the file can be mailed or
// archived alone and opens without fetching anything.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "host/listing/listing.h"
#include "host/output/report.h"
#include "host/output/svg_charts.h"
#include "host/output/svg_plot.h"
#include "host/output/text_listing.h"
#include "host/text.h"
#include "module/host_abi.h"

namespace host::output {

namespace {

const char kStyle[] =
    "body{font-family:Helvetica,Arial,sans-serif;margin:1.5em 2em;color:#222}\n"
    "h1{font-size:1.5em}h2{font-size:1.25em;border-bottom:1px solid #999;margin-top:2em}\n"
    "h3.by{font-size:1.05em;background:#eef2f8;padding:.2em .4em}\n"
    "h4.group{font-size:1em;color:#444;margin:1.2em 0 .4em}\n"
    "div.table{margin:1em 0 1.5em}\n"
    "p.title{font-weight:bold;margin:.2em 0}\n"
    "table{border-collapse:collapse;font-size:.9em}\n"
    "th,td{padding:.15em .6em;border-bottom:1px solid #ddd}\n"
    "th{background:#f4f4f4;text-align:right}th.lab{text-align:left}\n"
    "td.num{text-align:right;font-variant-numeric:tabular-nums;white-space:pre}\n"
    "td.lab,td.txt,th.txt{text-align:left;white-space:pre}\n"
    "p.note{font-size:.9em;color:#444;margin:.3em 0}\n"
    "figure.plot{margin:1em 0}figure.plot svg{display:block}\n"
    "section.summary{border:1px solid #ccd;padding:.2em 1em 1em;background:#fbfbfd}\n"
    "pre.program,pre.listing{background:#f4f4f4;padding:.5em;overflow-x:auto}\n"
    "tr.failed td,p.failed,h2.failed{color:#a00}\n"
    "ul.messages{list-style:none;padding:0;margin:.4em 0}\n"
    "li.ERROR{color:#a00}li.WARNING{color:#8a5a00}li.NOTE{color:#444}\n"
    "nav.toc ol{margin:.2em 0}\n";

// The fixed code a column of format f uses when it states no decimals: the
// one the listing picks, from the column's largest value.
// A control column is not shown; the rows it marks are labelled "Total"
// in a label column of their own, as in the listing. A table of the
// points' contributions gets a bar chart per dimension of chart_dims.
std::string table_html(const Table &t, const std::string &id, const std::vector<int> &chart_dims = {1, 2})
{
    // The id is the anchor the contents and the summary link to; data-name carries the table's
    // name.
    std::string out = "<div class=\"table\" id=\"" + id + "\" data-name=\"" + xml_escape(t.name) + "\">\n";
    if (!t.title.empty())
        out += "<p class=\"title\">" + xml_escape(t.title) + "</p>\n";
    // an inertia table's bars of asterisks become a scree plot below it
    const bool scree = has_scree(t);
    // shown holds the columns drawn as cells and controls the columns that only mark rows; in an
    // inertia table the text columns holding the bars are dropped as well.
    std::vector<size_t> shown, controls;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (scree && t.columns[c].is_text)
            continue;
        (t.columns[c].is_control ? controls : shown).push_back(c);
    }
    if (!shown.empty()) {
        out += "<table>\n<thead><tr>";
        // An empty heading over the extra "Total" label column, which exists only when the table
        // has control columns.
        if (!controls.empty())
            out += "<th class=\"lab\"></th>";
        for (size_t c : shown) {
            const Column &col = t.columns[c];
            out += std::string(col.is_label ? "<th class=\"lab\">" : col.is_text ? "<th class=\"txt\">" : "<th>") +
                   xml_escape(col.header) + "</th>";
        }
        out += "</tr></thead>\n<tbody>\n";
        std::vector<int> codes;
        // codes has one entry per column of the table, not per shown column, so codes[c] belongs
        // to column c below.
        for (size_t c = 0; c < t.columns.size(); ++c)
            codes.push_back(column_code(t, c, t.columns[c].format));
        for (const auto &row : t.rows) {
            out += "<tr>";
            if (!controls.empty()) {
                bool marked = false;
                // A row is marked when any control column holds a non-blank text cell.
                for (size_t c : controls)
                    marked = marked || (c < row.size() && !trim(row[c].text).empty());
                out += std::string("<td class=\"lab\">") + (marked ? "Total" : "") + "</td>";
            }
            for (size_t c : shown) {
                const Column &col = t.columns[c];
                // A row shorter than the columns gets empty cells for the rest.
                if (c >= row.size()) {
                    out += "<td></td>";
                } else if (row[c].is_text) {
                    std::string s = row[c].text;
                    // Only trailing blanks are removed; leading blanks stay visible through
                    // white-space:pre.
                    while (!s.empty() && s.back() == ' ')
                        s.pop_back();
                    out += std::string(col.is_label ? "<td class=\"lab\">" : "<td class=\"txt\">") + xml_escape(s) +
                           "</td>";
                } else if (row[c].missing) {
                    out += "<td class=\"num\"></td>";
                } else {
                    double v = row[c].number;
                    // Integer columns show finite values in the integer format of width 12 and any
                    // other value as "."; other columns use the column's format and code. trim
                    // drops the padding, since the cell's alignment comes from the style sheet.
                    std::string s = col.is_integer
                                        ? (std::isfinite(v) ? format_code(v, HOST_FMT_INTEGER, 12) : ".")
                                        : format_cell(v, col.format, codes[c]);
                    out += "<td class=\"num\">" + xml_escape(trim(s)) + "</td>";
                }
            }
            out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    if (scree)
        out += "<figure class=\"scree\">\n" + render_scree_svg(t) + "</figure>\n";
    // One chart per dimension of chart_dims; a dimension for which render_contributions_svg
    // returns nothing adds no figure.
    if (has_contributions(t)) {
        for (int dim : chart_dims) {
            const std::string chart = render_contributions_svg(t, dim);
            if (!chart.empty())
                out += "<figure class=\"contributions\">\n" + chart + "</figure>\n";
        }
    }
    for (const std::string &n : t.notes)
        out += "<p class=\"note\">NOTE: " + xml_escape(n) + "</p>\n";
    // Only listing blocks have lines; they are shown as preformatted text, one per line.
    if (!t.lines.empty()) {
        out += "<pre class=\"listing\">";
        for (const std::string &line : t.lines)
            out += xml_escape(line) + "\n";
        out += "</pre>\n";
    }
    return out + "</div>\n";
}

// The heading of an output group, once, before its first item; none for a
// group named after its first item, which only wraps that table (and its
// percent version) and is titled by it.
std::string group_heading(int id, const std::string &group, const std::string &title,
                          const std::string &first_name, int *current)
{
    // An id of 0 means the item belongs to no output group; an id equal to *current has already
    // been headed.
    if (id == 0 || id == *current)
        return "";
    *current = id;
    // For example, a group named X whose first item is X or XPercent gets no heading of its own.
    if (title.empty() || first_name.rfind(group, 0) == 0)
        return "";
    return "<h4 class=\"group\">" + xml_escape(title) + "</h4>\n";
}

// The anchor of report item k.
std::string item_id(size_t k)
{
    // 1-based: k = 0 gives "item-1". Element ids and links both come from here, so they agree.
    return "item-" + std::to_string(k + 1);
}

std::string item_title(const ReportItem &item)
{
    if (item.is_graph) {
        const Graph &g = item.graph;
        // The subtitle is preferred, then the title, then the name.
        const std::string what = !g.subtitle.empty() ? g.subtitle : !g.title.empty() ? g.title : g.name;
        return "Map: " + what;
    }
    return !item.table.title.empty() ? item.table.title : item.table.name;
}

// The messages of one step and BY group as a list.
std::string messages_html(const Report &report, int step, const std::string &by)
{
    std::string out;
    for (const ReportMessage &m : report.messages) {
        // Step and BY line must match exactly; the level doubles as the CSS class.
        if (m.step == step && m.by == by)
            out += "<li class=\"" + m.level + "\">" + m.level + ": " + xml_escape(m.text) + "</li>\n";
    }
    return out.empty() ? "" : "<ul class=\"messages\">\n" + out + "</ul>\n";
}

// The data set a step reads: its DATA= option as written, or "".
std::string data_set_of(const std::string &text)
{
    // upper is built one character per character, so a position found in upper is the same
    // position in text.
    std::string upper;
    for (char c : text)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t at = upper.find("DATA");
    while (at != std::string::npos) {
        size_t k = at + 4;
        while (k < text.size() && text[k] == ' ')
            ++k;
        // DATA must start a word, so MYDATA= is not taken; blanks are allowed on either side of
        // '='.
        const bool word_start = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        if (word_start && k < text.size() && text[k] == '=') {
            ++k;
            while (k < text.size() && text[k] == ' ')
                ++k;
            size_t end = k;
            // The value ends at whitespace, ';' or the end of the text; for example "proc x data =
            // lib.a;" gives "lib.a".
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ';')
                ++end;
            return text.substr(k, end - k);
        }
        // The search goes on after this occurrence, so "DATA" used elsewhere before the option
        // does not stop it.
        at = upper.find("DATA", at + 4);
    }
    return "";
}

// The steps in order: those that ended and those that only delivered.
std::vector<int> step_numbers(const Report &report)
{
    // The set gives each step once, in ascending order; a step known only from its messages is not
    // listed.
    std::set<int> seen;
    for (const StepOutcome &s : report.steps)
        seen.insert(s.step);
    for (const ReportItem &item : report.items)
        seen.insert(item.step);
    return {seen.begin(), seen.end()};
}

const StepOutcome *outcome_of(const Report &report, int step)
{
    // The first outcome recorded for the step.
    for (const StepOutcome &s : report.steps) {
        if (s.step == step)
            return &s;
    }
    return nullptr;
}

size_t count_messages(const Report &report, int step, const std::string &level)
{
    return static_cast<size_t>(std::count_if(report.messages.begin(), report.messages.end(),
                                             [&](const ReportMessage &m) { return m.step == step && m.level == level; }));
}

// Why a group's dropped observations were dropped, e.g. "2 with a missing
// value of a TABLES variable; 1 with a zero weight"; "" when none were.
std::string dropped_reasons(const CaseCounts &c)
{
    // The reasons keep this order; a zero count is left out and the rest are joined by "; ".
    const std::pair<int64_t, const char *> reasons[] = {
        {c.missing_value, "with a missing value of a TABLES variable"},
        {c.missing_weight, "with a missing weight"},
        {c.zero_weight, "with a zero weight"},
        {c.negative_weight, "with a negative weight"},
        {c.cleared_counts, "with a missing or negative count"},
    };
    std::string out;
    for (const auto &[n, why] : reasons) {
        if (n > 0)
            out += (out.empty() ? "" : "; ") + std::to_string(n) + " " + why;
    }
    return out;
}

// The observations each step read, used and dropped, per BY group.
std::string cases_html(const Report &report)
{
    if (report.cases.empty())
        return "";
    std::string out = "<table class=\"cases\">\n<thead><tr><th class=\"lab\">Step</th><th class=\"lab\">BY group</th>"
                      "<th>Read</th><th>Used</th><th>Dropped</th><th class=\"lab\">Reason</th></tr></thead>\n"
                      "<tbody>\n";
    for (const StepCases &s : report.cases) {
        const CaseCounts &c = s.counts;
        out += "<tr><td class=\"lab\">Step " + std::to_string(s.step) + "</td><td class=\"lab\">" +
               xml_escape(c.by) + "</td><td class=\"num\">" + std::to_string(c.read) + "</td><td class=\"num\">" +
               std::to_string(c.used()) + "</td><td class=\"num\">" + std::to_string(c.dropped()) +
               "</td><td class=\"lab\">" + xml_escape(dropped_reasons(c)) + "</td></tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

// The top of the report: when and what ran, how each step ended, the
// principal inertias and the first map.
std::string summary_html(const Report &report, const std::vector<int> &steps, size_t first_inertias,
                         size_t first_map)
{
    std::string out = "<section class=\"summary\" id=\"summary\">\n<h2>Summary</h2>\n";
    size_t failed = 0;
    for (int step : steps) {
        const StepOutcome *o = outcome_of(report, step);
        // A step without an outcome is not counted as failed.
        failed += o && step_failed(o->code);
    }
    out += "<p class=\"meta\">";
    if (!report.started.empty())
        out += "Run started " + xml_escape(report.started) + ". ";
    out += std::to_string(steps.size()) + (steps.size() == 1 ? " step" : " steps");
    out += failed ? ", " + std::to_string(failed) + " failed.</p>\n" : ", none failed.</p>\n";
    if (!steps.empty()) {
        out += "<table class=\"steps\">\n<thead><tr><th class=\"lab\">Step</th><th class=\"lab\">Data set</th>"
               "<th class=\"lab\">Result</th><th>Return code</th><th>Warnings</th><th>Errors</th></tr></thead>\n"
               "<tbody>\n";
        for (int step : steps) {
            const StepOutcome *o = outcome_of(report, step);
            const bool bad = o && step_failed(o->code);
            out += std::string("<tr") + (bad ? " class=\"failed\"" : "") + "><td class=\"lab\"><a href=\"#step-" +
                   std::to_string(step) + "\">Step " + std::to_string(step) + "</a></td><td class=\"lab\">" +
                   xml_escape(o ? data_set_of(o->text) : "") + "</td><td class=\"lab\">" +
                   (o ? (bad ? "failed" : "ended") : "not ended") + "</td><td class=\"num\">" +
                   (o ? std::to_string(o->code) : "") + "</td><td class=\"num\">" +
                   std::to_string(count_messages(report, step, "WARNING")) + "</td><td class=\"num\">" +
                   std::to_string(count_messages(report, step, "ERROR")) + "</td></tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    if (!report.cases.empty())
        out += "<h3>Cases</h3>\n" + cases_html(report);
    // Messages of step 0 with no BY line: those said outside any step.
    out += messages_html(report, 0, "");
    if (!report.program.empty())
        out += "<h3>Program</h3>\n<pre class=\"program\">" + xml_escape(report.program) + "</pre>\n";
    // items.size() means no such item was found. The first Inertias table is drawn here again
    // under its own anchor "summary-inertias", so its item id stays unique.
    if (first_inertias < report.items.size()) {
        out += "<h3>Principal inertias</h3>\n";
        out += table_html(report.items[first_inertias].table, "summary-inertias");
    }
    if (first_map < report.items.size()) {
        const ReportItem &map = report.items[first_map];
        out += "<h3>" + xml_escape(item_title(map)) + "</h3>\n";
        // The first map takes its item id here. Its step section shows a link in its place, so the
        // id appears once.
        out += "<figure class=\"plot\" id=\"" + item_id(first_map) + "\">\n" + render_svg(map.graph, report.map) + "</figure>\n";
    }
    return out + "</section>\n";
}

// The table of contents: each step, its BY groups and its items.
std::string contents_html(const Report &report, const std::vector<int> &steps)
{
    std::string out = "<nav class=\"toc\" id=\"contents\">\n<h2>Contents</h2>\n<ol>\n";
    for (int step : steps) {
        const StepOutcome *o = outcome_of(report, step);
        out += "<li><a href=\"#step-" + std::to_string(step) + "\">Step " + std::to_string(step) + "</a>" +
               (o && step_failed(o->code) ? " (failed)" : "") + "\n<ol>\n";
        for (size_t k = 0; k < report.items.size(); ++k) {
            const ReportItem &item = report.items[k];
            if (item.step != step)
                continue;
            // Each entry shows its BY line, when it has one, after its title.
            const std::string &by = item.is_graph ? item.graph.by : item.table.by;
            out += "<li><a href=\"#" + item_id(k) + "\">" + xml_escape(item_title(item)) + "</a>" +
                   (by.empty() ? "" : " <span class=\"by\">(" + xml_escape(by) + ")</span>") + "</li>\n";
        }
        out += "</ol></li>\n";
    }
    return out + "</ol>\n</nav>\n";
}

}  // namespace

std::string render_html(const Report &report)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>dualmap report</title>\n<style>\n";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>dualmap report</h1>\n";
    // contributions are charted for the dimensions the maps show, each once
    std::vector<int> chart_dims;
    // The dimensions of each chosen pair are kept once, in first-seen order; for example, pairs
    // (1,2) and (1,3) give 1, 2, 3.
    for (const DimensionPair &pair : report.choice.dims) {
        for (int dim : {pair.x, pair.y}) {
            if (std::find(chart_dims.begin(), chart_dims.end(), dim) == chart_dims.end())
                chart_dims.push_back(dim);
        }
    }
    // Without a choice of dimensions, dimensions 1 and 2 are charted.
    if (chart_dims.empty())
        chart_dims = {1, 2};
    // items.size() stands for "none found"; only the first item of each kind is recorded.
    size_t first_inertias = report.items.size(), first_map = report.items.size();
    for (size_t k = 0; k < report.items.size(); ++k) {
        const ReportItem &item = report.items[k];
        if (item.is_graph && first_map == report.items.size())
            first_map = k;
        if (!item.is_graph && item.table.name == "Inertias" && first_inertias == report.items.size())
            first_inertias = k;
    }
    const std::vector<int> steps = step_numbers(report);
    out += summary_html(report, steps, first_inertias, first_map);
    if (!steps.empty())
        out += contents_html(report, steps);
    for (int step : steps) {
        const StepOutcome *o = outcome_of(report, step);
        const bool bad = o && step_failed(o->code);
        out += "<section class=\"step\" id=\"step-" + std::to_string(step) + "\">\n<h2" +
               (bad ? " class=\"failed\"" : "") + ">Step " + std::to_string(step) + "</h2>\n";
        if (bad)
            out += "<p class=\"failed\">The step failed with return code " + std::to_string(o->code) + ".</p>\n";
        // Messages of the step said outside any BY group come before its output.
        out += messages_html(report, step, "");
        // BY groups in the order they appear, those with messages but no
        // output (a group that could not be analysed) included
        std::vector<std::string> groups;
        // Empty BY lines and repeats are not added.
        auto add_group = [&](const std::string &by) {
            if (!by.empty() && std::find(groups.begin(), groups.end(), by) == groups.end())
                groups.push_back(by);
        };
        int group = 0;
        std::string by;
        for (size_t k = 0; k < report.items.size(); ++k) {
            const ReportItem &item = report.items[k];
            if (item.step != step)
                continue;
            const std::string &item_by = item.is_graph ? item.graph.by : item.table.by;
            // A BY heading is written each time the BY line changes between consecutive items of
            // the step. Resetting group makes output group headings appear again in the new BY
            // group. An item that returns to an earlier BY line gets a second heading.
            if (item_by != by) {
                by = item_by;
                group = 0;
                add_group(by);
                if (!by.empty())
                    out += "<h3 class=\"by\">" + xml_escape(by) + "</h3>\n" + messages_html(report, step, by);
            }
            if (item.is_graph) {
                const Graph &g = item.graph;
                out += group_heading(g.group_id, g.group, g.group_title, g.name, &group);
                // The first map is drawn in the summary; here only a link to it keeps its place.
                if (k == first_map)
                    out += "<p class=\"moved\"><a href=\"#" + item_id(k) + "\">" + xml_escape(item_title(item)) +
                           "</a> is shown at the top of the report.</p>\n";
                else
                    out += "<figure class=\"plot\" id=\"" + item_id(k) + "\">\n" + render_svg(g, report.map) + "</figure>\n";
            } else {
                const Table &t = item.table;
                out += group_heading(t.group_id, t.group, t.group_title, t.name, &group);
                out += table_html(t, item_id(k), chart_dims);
            }
        }
        // BY groups that produced messages but no items get their heading and messages after the
        // step's output, once each.
        for (const ReportMessage &m : report.messages) {
            if (m.step == step && !m.by.empty() && std::find(groups.begin(), groups.end(), m.by) == groups.end()) {
                add_group(m.by);
                out += "<h3 class=\"by\">" + xml_escape(m.by) + "</h3>\n" + messages_html(report, step, m.by);
            }
        }
        out += "</section>\n";
    }
    // Only when nothing was delivered and no step ended; messages alone do not prevent this line.
    if (report.items.empty() && report.steps.empty())
        out += "<p>No output was delivered.</p>\n";
    return out + "</body>\n</html>\n";
}

}  // namespace host::output
