// Collecting the session's report and writing its files. The collectors
// copy each table and graph as it is delivered (the delivery's own model
// belongs to the step's output manager and goes away with it).
#include "host/output/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/data/libraries.h"
#include "host/files.h"
#include "host/output/png_files.h"
#include "host/output/svg_plot.h"
#include "host/runtime.h"

namespace host::output {

namespace {

bool name_start(const std::string &token)
{
    // Only the part before the first '=' is checked: it must be non-empty and made of letters,
    // digits or underscores. So "a=x" and "a_1=" start a value, while "=x", "x" and "a-b=c" do
    // not.
    size_t eq = token.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    for (size_t k = 0; k < eq; ++k) {
        unsigned char c = static_cast<unsigned char>(token[k]);
        if (!(std::isalnum(c) || c == '_'))
            return false;
    }
    return true;
}

// "a=x b=y z" -> (a, x), (b, "y z"): a blank-separated word that does not
// start with NAME= continues the value before it.
ByValues parse_by_line(const std::string &line)
{
    ByValues out;
    size_t k = 0;
    while (k < line.size()) {
        // Tokens are split at single blanks; two blanks in a row give an empty token, which adds a
        // blank to the value being continued.
        size_t e = line.find(' ', k);
        std::string token = line.substr(k, e == std::string::npos ? std::string::npos : e - k);
        if (name_start(token)) {
            size_t eq = token.find('=');
            out.emplace_back(token.substr(0, eq), token.substr(eq + 1));
        } else if (!out.empty()) {
            out.back().second += " " + token;
        }
        if (e == std::string::npos)
            break;
        k = e + 1;
    }
    return out;
}

// The BY values of a table or graph whose BY line is line.
ByValues by_values_of(const std::string &line)
{
    if (line.empty())
        return {};
    const DataLibraries &data = session().data();
    // When line is the BY line the data services are in, their own values are returned and the
    // line is not parsed.
    if (data.by_line() == line)
        return data.by_values();
    return parse_by_line(line);
}

}  // namespace

void add_log_line(Report &report, int step, const std::string &by, const std::string &line)
{
    static const char *const kLevels[] = {"ERROR", "WARNING", "NOTE"};
    // The levels are tried in this order; the prefix, colon and blank included, must start the
    // line.
    for (const char *level : kLevels) {
        const std::string prefix = std::string(level) + ": ";
        if (line.rfind(prefix, 0) == 0) {
            report.messages.push_back({step, by, level, line.substr(prefix.size())});
            return;
        }
    }
    // A continuation joins the last message only when that message is of the same step; its BY
    // line is not compared. The leading blanks become one blank, and a line of blanks only adds
    // nothing.
    if (!line.empty() && line[0] == ' ' && !report.messages.empty() && report.messages.back().step == step) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos)
            report.messages.back().text += " " + line.substr(start);
    }
}

void add_step_outcome(Report &report, int step, int code, const std::string &text)
{
    report.steps.push_back({step, code, text});
}

void add_table(Report &report, int step, const Table &table, ByValues by)
{
    ReportItem item;
    item.step = step;
    item.table = table;
    item.by = std::move(by);
    report.items.push_back(std::move(item));
}

void add_listing_line(Report &report, int step, const std::string &by, const std::string &line)
{
    // A line that is only a form feed marks a page break and is not kept.
    if (line == "\f")
        return;
    // A new block starts when the last item is a graph, another table, or a listing of another
    // step or BY line. So listing text interleaved with tables becomes several blocks, each in
    // delivery order.
    if (report.items.empty() || report.items.back().is_graph || report.items.back().step != step ||
        report.items.back().table.name != "Listing" || report.items.back().table.by != by) {
        Table block;
        block.name = "Listing";
        block.title = "Listing";
        block.by = by;
        block.complete = true;
        add_table(report, step, block, by_values_of(by));
    }
    report.items.back().table.lines.push_back(line);
}

void add_graph(Report &report, int step, const Graph &graph, ByValues by)
{
    ReportItem item;
    item.step = step;
    item.is_graph = true;
    item.graph = graph;
    item.by = std::move(by);
    item.plot_number = 1;
    // The number counts this step's graphs already in the report; for example, with two earlier
    // graphs of step 3, the new one gets plot number 3.
    for (const ReportItem &other : report.items) {
        if (other.is_graph && other.step == step)
            ++item.plot_number;
    }
    report.items.push_back(std::move(item));
}

Sinks report_sinks(Report &report, int step)
{
    Sinks sinks;
    // Each sink keeps report by reference and step by value, which is why report must outlive
    // them.
    sinks.table = [&report, step](const Table &t) { add_table(report, step, t, by_values_of(t.by)); };
    sinks.graph = [&report, step](const Graph &g) { add_graph(report, step, g, by_values_of(g.by)); };
    sinks.cases = [&report, step](const CaseCounts &c) { report.cases.push_back({step, by_values_of(c.by), c}); };
    // A listing line carries no BY line, so the session's current BY line is read as each line
    // arrives.
    sinks.line = [&report, step](const std::string &line) {
        add_listing_line(report, step, session().data().by_line(), line);
    };
    return sinks;
}

Sinks chain_sinks(Sinks first, Sinks second)
{
    Sinks sinks;
    // Each chained sink holds copies of first and second. A member that either one lacks is
    // skipped, so chaining with an empty Sinks passes everything to the other.
    sinks.table = [first, second](const Table &t) {
        if (first.table)
            first.table(t);
        if (second.table)
            second.table(t);
    };
    sinks.graph = [first, second](const Graph &g) {
        if (first.graph)
            first.graph(g);
        if (second.graph)
            second.graph(g);
    };
    sinks.cases = [first, second](const CaseCounts &c) {
        if (first.cases)
            first.cases(c);
        if (second.cases)
            second.cases(c);
    };
    sinks.line = [first, second](const std::string &line) {
        if (first.line)
            first.line(line);
        if (second.line)
            second.line(line);
    };
    sinks.lines_on_page = first.lines_on_page ? first.lines_on_page : second.lines_on_page;
    return sinks;
}

std::string plot_file_name(const ReportItem &item, const std::string &extension)
{
    std::string name = item.graph.name.empty() ? "ConfigPlot" : item.graph.name;
    // Every character other than a letter, digit, '_' or '-' becomes '_'; for example, a graph
    // named "Row Plot" that is plot 1 of step 2 gives "Row_Plot-2-1.svg".
    for (char &c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '-'))
            c = '_';
    }
    return name + "-" + std::to_string(item.step) + "-" + std::to_string(item.plot_number) + "." + extension;
}

bool write_file_atomically(const std::string &path, const std::string &text, std::string *error)
{
    if (writes_through(path)) {
        // a pipe, a terminal or /dev/stdout: the user reads it as it comes
        int fd = open_for_writing(path, true);
        bool ok = fd >= 0 && write_all(fd, text);
        // errno is saved right after the failed open or write, before close can change it.
        int cause = errno;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            *error = "cannot write " + path + ": " + std::strerror(cause);
        return ok;
    }
    ReplacementFile file;
    std::string why;
    bool ok = file.open(path, &why);
    // A short write takes its cause from errno and keeps commit from running.
    if (ok && std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
        why = std::strerror(errno);
        ok = false;
    }
    // commit runs only when open and the write succeeded, so why holds the first failure's reason.
    ok = ok && file.commit(&why);
    if (!ok)
        *error = "cannot write " + path + ": " + why;
    return ok;
}

bool write_report_files(Session &session, Report &report, std::string *error, bool run_ended)
{
    const Settings &st = session.settings();
    // A stream takes each document once, when it is complete.
    auto due = [run_ended](const std::string &file) { return !file.empty() && writes_through(file) == run_ended; };
    if (due(st.json_file) && !write_file_atomically(st.json_file, render_json(report), error))
        return false;
    if (due(st.html_file) && !write_file_atomically(st.html_file, render_html(report), error))
        return false;
    // Plot files are written after steps only, never on the end-of-run call.
    if (st.plots_dir.empty() || run_ended)
        return true;
    // the plots directory is made when missing (its parent must exist)
    if (::mkdir(st.plots_dir.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot make the plots directory " + st.plots_dir + ": " + std::strerror(errno);
        return false;
    }
    // An existing path that is not a directory is refused here, before any plot is written into
    // it.
    const std::string kind = special_kind(st.plots_dir);
    if (!kind.empty() && kind != "a directory") {
        *error = "cannot write plots into " + st.plots_dir + ": it is " + kind + ", not a directory";
        return false;
    }
    size_t seen = 0;
    for (const ReportItem &item : report.items) {
        // seen counts graphs only, since other items are skipped before the increment. The first
        // plots_written graphs were written by earlier calls; for example, with plots_written 2
        // and three graphs, only the third is rendered.
        if (!item.is_graph || seen++ < report.plots_written)
            continue;
        // The SVG is rendered once and serves both the SVG file and the PNG conversion.
        const std::string svg = render_svg(item.graph, report.map);
        if (st.plot_svg && !write_file_atomically(st.plots_dir + "/" + plot_file_name(item), svg, error))
            return false;
        if (!st.png_converter.empty() &&
            !write_png(st.png_converter, svg, st.plots_dir + "/" + plot_file_name(item, "png"), error))
            return false;
        // The count rises only after every file of this graph is written, so a graph whose file
        // failed is tried again on the next call.
        ++report.plots_written;
    }
    return true;
}

}  // namespace host::output
