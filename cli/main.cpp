// The dualmap command: runs a program of DUALMAP steps.
//
// Exit status: 0 when every step ended with a code of 4 or less, 1 when a
// step ended with more (or the program had statements outside steps), 2
// for a usage error (unknown option, unreadable program, no module).
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "cli/program.h"
#include "host/data/libraries.h"
#include "host/log.h"
#include "host/objects/objects.h"
#include "host/output/destinations.h"
#include "host/output/report.h"
#include "host/runtime.h"
#include "host/steps.h"

namespace {

constexpr int kExitUsage = 2;

// "512M", "4G", "100000" -> bytes; -1 when the text is not a size.
int64_t parse_size(const std::string &text)
{
    if (text.empty())
        return -1;
    size_t used = 0;
    double value;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return -1;
    }
    std::string unit = text.substr(used);
    double scale = 1;
    if (unit == "K" || unit == "k" || unit == "KB")
        scale = 1024.0;
    else if (unit == "M" || unit == "m" || unit == "MB")
        scale = 1024.0 * 1024;
    else if (unit == "G" || unit == "g" || unit == "GB")
        scale = 1024.0 * 1024 * 1024;
    else if (!unit.empty())
        return -1;
    if (value <= 0 || value * scale > 9e18)
        return -1;
    return static_cast<int64_t>(value * scale);
}

// The module library beside the executable.
// The time now as "YYYY-MM-DD HH:MM:SS UTC", for the report's heading.
std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return buf;
}

std::string default_module_path()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "libdualmap_module.so";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1) + "libdualmap_module.so";
}

bool split_assignment(const std::string &text, std::string *name, std::string *value)
{
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    *name = text.substr(0, eq);
    *value = text.substr(eq + 1);
    for (char &c : *name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    CLI::App app{"dualmap: simple and multiple correspondence analysis of categorical data.\n"
                 "Runs a program of DUALMAP steps on CSV data."};
    app.set_version_flag("--version", std::string("dualmap ") + DUALMAP_VERSION);

    std::string program_file, program_text, memsize_text;
    std::vector<std::string> option_settings, library_settings;
    host::Settings settings;
    bool noplots = false;

    app.add_option("program", program_file, "Program file of DUALMAP steps");
    app.add_option("-e,--execute", program_text, "Program text given on the command line");
    app.add_option("--log", settings.log_file, "Write the log to FILE (default: standard error)");
    app.add_option("--listing", settings.listing_file, "Write the listing to FILE (default: standard output)");
    app.add_option("--html", settings.html_file, "Also write an HTML report (tables and plots) to FILE");
    app.add_option("--json", settings.json_file, "Also write every printed table (and plot) as JSON to FILE");
    app.add_option("--work", settings.work_dir, "Directory of the WORK library (default: .)");
    app.add_option("--lib", library_settings, "Assign a library: NAME=PATH (a directory of CSV files or a SQLite file) or "
                   "NAME=postgresql://USER@HOST:PORT/DB (password from PGPASSWORD or ~/.pgpass)");
    app.add_option("--option", option_settings, "Set a system option: NAME=VALUE (DEBUG, FORMCHAR, LINESIZE, PAGESIZE)");
    app.add_option("--debug", settings.debug_words, "Debug word list, e.g. \"dualmap=2 zmamemflow=1\"");
    app.add_flag("--noplots", noplots, "Do not produce plots");
    app.add_option("--plots-dir", settings.plots_dir,
                   "Also write each plot as DIR/ConfigPlot-<step>-<n>.svg (n counts the step's plots)");
    std::string plot_size_text;
    long plot_labels = -1;
    app.add_option("--plot-size", plot_size_text,
                   "Largest plot area of a map in pixels, WIDTHxHEIGHT (default 880x660, each at least 300)");
    app.add_option("--plot-labels", plot_labels, "Label at most this many points of a map (default 500)");
    app.add_option("--memsize", memsize_text, "Memory the matrix store may use, e.g. 512M or 4G");
    app.add_option("--tmp", settings.tmp_dir, "Directory of the scratch file (default: $TMPDIR or /tmp)");
    app.add_option("--module", settings.module_path, "Procedure module library to load");
    app.add_option("--progress-after", settings.progress_after,
                   "Show a progress line on the terminal once a step has run this many seconds "
                   "(default 2; negative: never; never when standard error is not a terminal)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : kExitUsage;
    }

    auto usage = [](const std::string &text) {
        std::cerr << "dualmap: " << text << "\nRun 'dualmap --help' for usage.\n";
        return kExitUsage;
    };
    if (program_file.empty() == program_text.empty())
        return usage("give either a program file or -e TEXT (exactly one of them)");
    for (const std::string &o : option_settings) {
        std::string name, value;
        if (!split_assignment(o, &name, &value))
            return usage("--option needs NAME=VALUE, got '" + o + "'");
        static const char *const known[] = {"DEBUG", "FORMCHAR", "LINESIZE", "PAGESIZE"};
        if (std::find(std::begin(known), std::end(known), name) == std::end(known))
            return usage("unknown system option " + name + " (known: DEBUG, FORMCHAR, LINESIZE, PAGESIZE)");
        settings.options[name] = value;
    }
    for (const std::string &l : library_settings) {
        std::string name, path;
        if (!split_assignment(l, &name, &path))
            // A connection URL may hold a password: it is not repeated.
            return usage(l.find("://") == std::string::npos ? "--lib needs NAME=PATH, got '" + l + "'"
                                                             : "--lib needs NAME=PATH before the URL");
        settings.libraries[name] = path;
    }
    if (!memsize_text.empty()) {
        settings.memsize = parse_size(memsize_text);
        if (settings.memsize <= 0)
            return usage("--memsize needs a size such as 512M or 4G, got '" + memsize_text + "'");
    }
    host::output::MapOptions map;
    if (!plot_size_text.empty()) {
        char *end = nullptr;
        const double w = std::strtod(plot_size_text.c_str(), &end);
        const double h = end && (*end == 'x' || *end == 'X') ? std::strtod(end + 1, &end) : 0;
        if (!end || *end != '\0' || !(w >= 300 && w <= 20000) || !(h >= 300 && h <= 20000))
            return usage("--plot-size needs WIDTHxHEIGHT in pixels, each 300 to 20000, e.g. 1200x900; got '" +
                         plot_size_text + "'");
        map.width = w;
        map.height = h;
    }
    if (plot_labels < -1)
        return usage("--plot-labels needs a count of 0 or more, got " + std::to_string(plot_labels));
    if (plot_labels >= 0)
        map.max_labels = static_cast<size_t>(plot_labels);
    settings.plots = !noplots;
    if (settings.module_path.empty())
        settings.module_path = default_module_path();

    std::string program = program_text;
    if (!program_file.empty()) {
        std::ifstream in(program_file, std::ios::binary);
        if (!in)
            return usage("cannot read program file " + program_file);
        std::ostringstream text;
        text << in.rdbuf();
        program = text.str();
    }

    // A report folder that is missing or read-only is found now, not after
    // the whole analysis ran.
    if (const std::string problem = host::output::check_destinations(settings); !problem.empty())
        return usage(problem);
    host::Session session(settings);
    if (!session.log().ok())
        return usage("cannot write the log file " + settings.log_file);
    // The listing is written piece by piece as tables arrive; each run
    // starts the file afresh, as the log file is.
    if (!settings.listing_file.empty() && !std::ofstream(settings.listing_file, std::ios::trunc | std::ios::binary))
        return usage("cannot write the listing file " + settings.listing_file);
    // The module's BLAS calls are vector operations: OpenBLAS's worker
    // threads gain nothing there and spin between calls, taking a core from
    // the reading of the data. A user's own setting wins.
    setenv("OPENBLAS_NUM_THREADS", "1", 0);
    // The store allocates and frees matrices of many megabytes again and
    // again; by default each comes fresh from the system as pages that fault
    // in one by one. Keeping freed memory for reuse saves that.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    host::ModuleLibrary module;
    std::string error;
    if (!module.load(settings.module_path, session, &error))
        return usage(error);

    // The report shows every message at the step and BY group it arose in.
    host::output::Report &report = session.objects().report;
    report.program = program;
    report.map = map;
    report.started = utc_now();
    int current_step = 0;
    session.log().set_listener([&](const std::string &line) {
        host::output::add_log_line(report, current_step, current_step ? session.data().by_line() : "", line);
    });
    // the listener refers to current_step: it is removed before that goes
    struct ListenerOff {
        host::Log &log;
        ~ListenerOff() { log.set_listener(nullptr); }
    } listener_off{session.log()};

    std::vector<cli::ProgramError> errors;
    std::vector<cli::Step> steps = cli::split_program(program, &errors);
    bool failed = false;
    for (const cli::ProgramError &e : errors) {
        session.log().error(host::format("line %d, column %d: %s", e.line, e.column, e.message.c_str()));
        failed = true;
    }
    if (steps.empty() && errors.empty())
        session.log().warning("the program holds no DUALMAP step.");
    // The report files are rewritten after every step, so a step that fails
    // (or a program that dies later) leaves what was delivered before it.
    int number = 0;
    bool report_failed = false;
    for (const cli::Step &step : steps) {
        current_step = ++number;
        int code = host::run_procedure_step(session, module.driver(), step.text, 1, number);
        host::output::add_step_outcome(report, number, code, step.text);
        current_step = 0;
        if (code > 4)
            failed = true;
        std::string report_error;
        if (!report_failed &&
            !host::output::write_report_files(session, session.objects().report, &report_error)) {
            session.log().error(report_error);
            report_failed = failed = true;
        }
    }
    std::string report_error;
    if (steps.empty() && !host::output::write_report_files(session, session.objects().report, &report_error)) {
        session.log().error(report_error);
        failed = true;
    }
    return failed ? 1 : 0;
}
