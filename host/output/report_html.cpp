// The report as one HTML page. Everything it shows is inline: the style
// sheet, and each plot as an SVG element, so the file can be mailed or
// archived alone and opens without fetching anything.
#include <algorithm>
#include <cmath>

#include "host/listing/listing.h"
#include "host/output/report.h"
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
    "figure.plot{margin:1em 0}\n";

// The fixed code a column of format f uses when it states no decimals: the
// one the listing picks, from the column's largest value.
// A control column is not shown; the rows it marks are labelled "Total"
// in a label column of their own, as in the listing.
std::string table_html(const Table &t)
{
    std::string out = "<div class=\"table\" data-name=\"" + xml_escape(t.name) + "\">\n";
    if (!t.title.empty())
        out += "<p class=\"title\">" + xml_escape(t.title) + "</p>\n";
    std::vector<size_t> shown, controls;
    for (size_t c = 0; c < t.columns.size(); ++c)
        (t.columns[c].is_control ? controls : shown).push_back(c);
    if (!shown.empty()) {
        out += "<table>\n<thead><tr>";
        if (!controls.empty())
            out += "<th class=\"lab\"></th>";
        for (size_t c : shown) {
            const Column &col = t.columns[c];
            out += std::string(col.is_label ? "<th class=\"lab\">" : col.is_text ? "<th class=\"txt\">" : "<th>") +
                   xml_escape(col.header) + "</th>";
        }
        out += "</tr></thead>\n<tbody>\n";
        std::vector<int> codes;
        for (size_t c = 0; c < t.columns.size(); ++c)
            codes.push_back(column_code(t, c, t.columns[c].format));
        for (const auto &row : t.rows) {
            out += "<tr>";
            if (!controls.empty()) {
                bool marked = false;
                for (size_t c : controls)
                    marked = marked || (c < row.size() && !trim(row[c].text).empty());
                out += std::string("<td class=\"lab\">") + (marked ? "Total" : "") + "</td>";
            }
            for (size_t c : shown) {
                const Column &col = t.columns[c];
                if (c >= row.size()) {
                    out += "<td></td>";
                } else if (row[c].is_text) {
                    std::string s = row[c].text;
                    while (!s.empty() && s.back() == ' ')
                        s.pop_back();
                    out += std::string(col.is_label ? "<td class=\"lab\">" : "<td class=\"txt\">") + xml_escape(s) +
                           "</td>";
                } else if (row[c].missing) {
                    out += "<td class=\"num\"></td>";
                } else {
                    double v = row[c].number;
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
    for (const std::string &n : t.notes)
        out += "<p class=\"note\">NOTE: " + xml_escape(n) + "</p>\n";
    return out + "</div>\n";
}

// The heading of an output group, once, before its first item; none for a
// group named after its first item, which only wraps that table (and its
// percent version) and is titled by it.
std::string group_heading(int id, const std::string &group, const std::string &title,
                          const std::string &first_name, int *current)
{
    if (id == 0 || id == *current)
        return "";
    *current = id;
    if (title.empty() || first_name.rfind(group, 0) == 0)
        return "";
    return "<h4 class=\"group\">" + xml_escape(title) + "</h4>\n";
}

}  // namespace

std::string render_html(const Report &report)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>dualmap report</title>\n<style>\n";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>dualmap report</h1>\n";
    int step = -1, group = 0;
    std::string by;
    for (const ReportItem &item : report.items) {
        const std::string &item_by = item.is_graph ? item.graph.by : item.table.by;
        if (item.step != step) {
            if (step != -1)
                out += "</section>\n";
            step = item.step;
            by.clear();
            group = 0;
            out += "<section class=\"step\">\n<h2>Step " + std::to_string(step) + "</h2>\n";
        }
        if (item_by != by) {
            by = item_by;
            group = 0;
            if (!by.empty())
                out += "<h3 class=\"by\">" + xml_escape(by) + "</h3>\n";
        }
        if (item.is_graph) {
            const Graph &g = item.graph;
            out += group_heading(g.group_id, g.group, g.group_title, g.name, &group);
            out += "<figure class=\"plot\">\n" + render_svg(g) + "</figure>\n";
        } else {
            const Table &t = item.table;
            out += group_heading(t.group_id, t.group, t.group_title, t.name, &group);
            out += table_html(t);
        }
    }
    if (step != -1)
        out += "</section>\n";
    if (report.items.empty())
        out += "<p>No output was delivered.</p>\n";
    return out + "</body>\n</html>\n";
}

}  // namespace host::output
