// The session's report: every table and graph each step delivered, in
// delivery order, kept for the renderers that write one file for the whole
// program (the JSON tables, the HTML report, the plot files).
//
// The report only grows, so a step that fails leaves what earlier steps
// (and its own earlier groups) delivered in place; the files are rewritten
// from it after every step, each through a temporary file and a rename so
// a reader never sees a partial file.
#ifndef DUALMAP_HOST_OUTPUT_REPORT_H
#define DUALMAP_HOST_OUTPUT_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "host/output/map_choice.h"
#include "host/output/svg_plot.h"
#include "host/output/table_model.h"

namespace host {
class Session;
}

namespace host::output {

// BY variables with their formatted values, in BY order.
using ByValues = std::vector<std::pair<std::string, std::string>>;

// One delivered table or graph with the step and BY group it belongs to.
struct ReportItem {
    int step = 0;               // 1-based step number; 0 outside a step
    bool is_graph = false;
    Table table;                // when !is_graph
    Graph graph;                // when is_graph
    ByValues by;
    int plot_number = 0;        // graphs: 1-based number within the step
};

// One message of the log (note, warning or error) where it arose.
struct ReportMessage {
    int step = 0;               // 0: outside a step (the program's own errors)
    std::string by;             // the BY line of the group, "" when none
    std::string level;          // "NOTE", "WARNING" or "ERROR"
    std::string text;           // without the level prefix; wrapped lines joined
};

// How a step ended.
struct StepOutcome {
    int step = 0;
    int code = 0;               // the step's return code
    std::string text;           // its statements as written
};

// The observations of one BY group of a step.
struct StepCases {
    int step = 0;
    ByValues by;
    CaseCounts counts;
};

struct Report {
    std::vector<ReportItem> items;
    std::vector<StepCases> cases;   // one per BY group read, in reading order
    std::vector<ReportMessage> messages;
    std::vector<StepOutcome> steps;
    std::string program;        // the program's text
    std::string started;        // when the run started, "YYYY-MM-DD HH:MM:SS UTC"
    MapOptions map;             // how every map is drawn (--plot-size, --plot-labels)
    MapChoice choice;           // which maps and points (--plot-dims, --plot-points)
    size_t plots_written = 0;   // graphs already written as plot files
};

// Records one log line said in step (0: outside) and BY group by: a line
// "NOTE: ...", "WARNING: ..." or "ERROR: ..." starts a message; a line
// starting with a blank continues the last one; other lines (traces) are
// not messages and are ignored.
void add_log_line(Report &report, int step, const std::string &by, const std::string &line);

// Records that step ended with code; its text is the step's statements.
void add_step_outcome(Report &report, int step, int code, const std::string &text);

// Whether a step's return code means it failed (more than a warning).
inline bool step_failed(int code) { return code > 4 || code < 0; }

// Appends a copy of table (of step, BY group by) to report.
void add_table(Report &report, int step, const Table &table, ByValues by);
// Appends a copy of graph; its plot number is one more than the step's
// graphs so far.
void add_graph(Report &report, int step, const Graph &graph, ByValues by);

// Appends line, printed by the procedure into the listing of step in the
// BY group by (its BY line), to the listing block the report's last item
// holds when that item is one of the same step and group, else to a new
// block: a table named "Listing" whose lines are the text. Form feeds are
// left out (the report has no pages).
void add_listing_line(Report &report, int step, const std::string &by, const std::string &line);

// Sinks that append to report as step's output, taking the BY values of
// the group the session's data services are in when the BY line matches
// (otherwise the values are read back from the BY line "a=x b=y").
// report must outlive the sinks.
Sinks report_sinks(Report &report, int step);

// Sinks that pass every table, graph and line to first, then to second;
// the page is first's (second's when first counts none).
Sinks chain_sinks(Sinks first, Sinks second);

// The JSON document of report: an array with one object per table
// {"name","title","by","columns","rows","step","group","notes"} (numbers at
// full precision, text cells as strings, missing or non-finite cells as
// null; a listing block adds its "lines") and one per graph {"name",
// "title","by","step","x","y","axis_titles","legend","points"} with points
// {"label","group","index","coords"}, in delivery order. Two-space
// indented, ends with '\n'.
std::string render_json(const Report &report);

// The HTML document of report: self-contained (inline style, inline SVG,
// nothing fetched, no script), a heading per step, per BY group and per
// output group, each table with its title, headings, cells formatted as in
// the text listing and its notes, each listing block as preformatted text,
// and each graph as its SVG plot.
std::string render_html(const Report &report);

// The file name of a graph's own file: "ConfigPlot-<step>-<n>.<extension>"
// with the graph's name in place of ConfigPlot when it has another.
std::string plot_file_name(const ReportItem &item, const std::string &extension = "svg");

// Writes text to path through a temporary file in the same directory and
// a rename (host/files.h); a pipe, a device or /dev/stdout is written
// through instead, and a symbolic link is refused. On failure path is
// left as it was, no temporary file remains, *error names the file and
// the cause, and false is returned.
bool write_file_atomically(const std::string &path, const std::string &text, std::string *error);

// Writes the report files the settings ask for (the JSON file, the HTML
// file, and into the plots directory, made when missing, each graph not
// written yet, as SVG and/or PNG as Settings::plot_svg and
// Settings::png_converter say). Files that are replaced are written while run_ended is
// false (after each step); files written through (a pipe, /dev/stdout)
// only when it is true, so that a stream gets one whole document.
// Returns false with *error at the first file that could not be written;
// the files before it stay written.
bool write_report_files(Session &session, Report &report, std::string *error, bool run_ended = false);

}  // namespace host::output

#endif
