// The dualmap command: runs a program of DUALMAP steps.
//
// Exit status: 0 when every step ended with a code of 4 or less, 1 when a
// step ended with more (or the program had statements outside steps), 2
// for a usage error (unknown option, unreadable program, no module).
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "cli/program.h"
#include "host/data/libraries.h"
#include "host/data/postgres.h"
#include "host/data/schema.h"
#include "host/files.h"
#include "host/log.h"
#include "host/objects/objects.h"
#include "host/output/delivery.h"
#include "host/output/destinations.h"
#include "host/output/map_choice.h"
#include "host/output/png_files.h"
#include "host/output/report.h"
#include "host/runtime.h"
#include "host/steps.h"
#include "host/text.h"

namespace {

constexpr int kExitUsage = 2;

// The least --memsize with which the matrix store starts and holds the
// tables of a small step.
constexpr int64_t kMinMemsize = 64 * 1024;

// "512M", "4G", "100000", "1.5G" -> bytes; -1 when the text is not a size
// (only decimal digits, so "0x10" is not read as sixteen).
int64_t parse_size(const std::string &text)
{
    size_t used = 0;
    while (used < text.size() && (std::isdigit(static_cast<unsigned char>(text[used])) || text[used] == '.'))
        ++used;
    if (used == 0 || !std::isdigit(static_cast<unsigned char>(text[0])))
        return -1;
    double value;
    try {
        size_t parsed = 0;
        value = std::stod(text.substr(0, used), &parsed);
        if (parsed != used)
            return -1;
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
    if (value * scale > 9e18)
        return -1;
    return static_cast<int64_t>(value * scale);
}

// Why dir cannot hold the scratch file, or "" when it can.
std::string scratch_dir_problem(const std::string &dir)
{
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return "";
}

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

// The files of the data sets the program names and of the SQLite
// libraries it is given, as far as they can be told before any step runs.
std::vector<host::output::DataFile> data_files(const host::Settings &settings, const std::vector<cli::Step> &steps)
{
    std::vector<host::output::DataFile> out;
    for (const auto &lib : settings.libraries) {
        struct stat st {};
        if (!host::is_postgres_url(lib.second) && stat(lib.second.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back({"the SQLite library --lib " + lib.first, lib.second});
    }
    const host::DataLibraries libraries(settings.work_dir, settings.libraries);
    for (size_t k = 0; k < steps.size(); ++k) {
        for (const cli::DataSetOption &o : cli::data_set_options(steps[k])) {
            std::string error;
            const std::string path = libraries.resolve(o.name, o.quoted, &error);
            if (path.empty() || host::is_postgres_url(path))
                continue;
            const std::string what = o.option + "=" + o.name + " of step " + std::to_string(k + 1);
            out.push_back({"the data set " + what, path});
            // a SQLite file has no schema; a pipe is not opened to find out
            struct stat st {};
            const bool exists = stat(path.c_str(), &st) == 0;
            if (!exists || (S_ISREG(st.st_mode) && !host::is_sqlite_path(path)))
                out.push_back({"the schema of " + what, host::schema_path_for(path)});
        }
    }
    return out;
}

// The module library beside the executable.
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

// --csv-delimiter's value: a word or a single character that can stand
// between fields (not a quote or a line break); 0 when it is neither.
char parse_delimiter(const std::string &text)
{
    std::string word = host::lower(text);
    if (word == "comma")
        return ',';
    if (word == "semicolon")
        return ';';
    if (word == "tab" || word == "\\t")
        return '\t';
    if (text.size() == 1 && text[0] != '"' && text[0] != '\n' && text[0] != '\r')
        return text[0];
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    CLI::App app{"dualmap: simple and multiple correspondence analysis of categorical data.\n"
                 "Runs a program of DUALMAP steps on CSV data."};
    app.set_version_flag("--version", std::string("dualmap ") + DUALMAP_VERSION);

    std::string program_file, program_text, memsize_text, delimiter_text, decimal_text;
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
    // --lib and --option may be repeated, but each takes one value, so that
    // "--lib ex=DIR program.dm" leaves the program file to the positional.
    app.add_option("--lib", library_settings, "Assign a library: NAME=PATH (a directory of CSV files or a SQLite file) or "
                   "NAME=postgresql://USER@HOST:PORT/DB (password from PGPASSWORD or ~/.pgpass)")
        ->allow_extra_args(false);
    app.add_option("--option", option_settings, "Set a system option: NAME=VALUE (DEBUG, FORMCHAR, LINESIZE, PAGESIZE)")
        ->allow_extra_args(false);
    app.add_option("--debug", settings.debug_words, "Debug word list, e.g. \"dualmap=2 zmamemflow=1\"");
    app.add_flag("--noplots", noplots, "Do not produce plots");
    app.add_option("--plots-dir", settings.plots_dir,
                   "Also write each plot as DIR/ConfigPlot-<step>-<n>.svg (n counts the step's plots)");
    std::string plot_size_text;
    long plot_labels = -1;
    app.add_option("--plot-size", plot_size_text,
                   "Largest plot area of a map in pixels, WIDTHxHEIGHT (default 880x660, each at least 300)");
    app.add_option("--plot-labels", plot_labels, "Label at most this many points of a map (default 500)");
    std::vector<std::string> plot_dims_texts;
    std::string plot_points_text, plot_format_text;
    app.add_option("--plot-dims", plot_dims_texts,
                   "Draw the map of dimensions X,Y (X horizontal), e.g. 1,3; repeat for more maps (default: the "
                   "maps each step asks for)")
        ->allow_extra_args(false);
    app.add_option("--plot-points", plot_points_text,
                   "Points the maps show: all (default), rows, columns, active, rows,active or columns,active");
    app.add_option("--plot-format", plot_format_text,
                   "Format of the plot files of --plots-dir: svg (default), png or both (png needs rsvg-convert, "
                   "Debian package librsvg2-bin)");
    app.add_option("--memsize", memsize_text, "Memory the matrix store may use, e.g. 512M or 4G");
    app.add_option("--tmp", settings.tmp_dir, "Directory of the scratch file (default: $TMPDIR or /tmp)");
    app.add_option("--module", settings.module_path, "Procedure module library to load");
    app.add_option("--csv-delimiter", delimiter_text,
                   "Field delimiter of CSV files: comma, semicolon, tab or one character (default: found from "
                   "each file)");
    app.add_option("--csv-decimal", decimal_text,
                   "Decimal mark of numbers in CSV files: '.' or ',' (default: ',' in a semicolon-separated "
                   "file, else '.')");
    app.add_option("--na", settings.na_markers,
                   "A cell text that is missing in any CSV column, e.g. --na NA --na n/a (repeatable; NA is "
                   "missing in numeric columns without it)");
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
    if (!delimiter_text.empty()) {
        settings.csv_delimiter = parse_delimiter(delimiter_text);
        if (!settings.csv_delimiter)
            return usage("--csv-delimiter needs comma, semicolon, tab or one character other than a quote, got '" +
                         delimiter_text + "'");
    }
    if (!decimal_text.empty()) {
        if (decimal_text != "." && decimal_text != ",")
            return usage("--csv-decimal needs '.' or ',', got '" + decimal_text + "'");
        settings.csv_decimal = decimal_text[0];
    }
    for (const std::string &marker : settings.na_markers) {
        if (marker.empty() || marker.find_first_not_of(" \t") == std::string::npos)
            return usage("--na needs a text that is not blank (blank cells are missing already)");
    }
    if (!memsize_text.empty()) {
        settings.memsize = parse_size(memsize_text);
        if (settings.memsize < 0)
            return usage("--memsize needs a size such as 512M or 4G, got '" + memsize_text + "'");
        if (settings.memsize < kMinMemsize)
            return usage("--memsize " + memsize_text + " is too small: the matrix store needs at least 64K");
    }
    // Every step keeps its matrices' overflow in a scratch file; a folder
    // that cannot hold one would fail each step with a cryptic code.
    {
        const char *env = std::getenv("TMPDIR");
        std::string dir = !settings.tmp_dir.empty() ? settings.tmp_dir : env && *env ? env : "/tmp";
        std::string problem = scratch_dir_problem(dir);
        if (!problem.empty())
            return usage("the scratch folder " + dir + (settings.tmp_dir.empty() && env && *env ? " (from TMPDIR)" : "") +
                         " cannot hold the scratch file: " + problem + "; name another folder with --tmp DIR");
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
    host::output::MapChoice map_choice;
    for (const std::string &text : plot_dims_texts) {
        host::output::DimensionPair pair;
        if (const std::string problem = host::output::parse_dimension_pair(text, &pair); !problem.empty())
            return usage(problem);
        map_choice.dims.push_back(pair);
    }
    if (!plot_points_text.empty()) {
        if (const std::string problem = host::output::parse_point_selection(plot_points_text, &map_choice.points);
            !problem.empty())
            return usage(problem);
        map_choice.points_text = plot_points_text;
    }
    if (!plot_format_text.empty()) {
        const std::string format = host::lower(plot_format_text);
        if (format != "svg" && format != "png" && format != "both")
            return usage("--plot-format needs svg, png or both, got '" + plot_format_text + "'");
        if (settings.plots_dir.empty())
            return usage("--plot-format names the format of the plot files, which only --plots-dir writes; "
                         "give --plots-dir DIR too");
        settings.plot_svg = format != "png";
        if (format != "svg") {
            settings.png_converter = host::output::find_program(host::output::kPngConverter);
            if (settings.png_converter.empty())
                return usage(std::string("--plot-format ") + format + " needs the program " +
                             host::output::kPngConverter + " to make PNG files, and no folder of PATH holds it; "
                             "install the Debian package " + host::output::kPngConverterPackage +
                             " (apt-get install " + host::output::kPngConverterPackage +
                             ") or use --plot-format svg");
        }
    }
    settings.plots = !noplots;
    if (settings.module_path.empty())
        settings.module_path = default_module_path();

    // Two outputs in one file would overwrite each other.
    const std::pair<const char *, const std::string *> outputs[] = {{"--log", &settings.log_file},
                                                                     {"--listing", &settings.listing_file},
                                                                     {"--html", &settings.html_file},
                                                                     {"--json", &settings.json_file}};
    for (size_t i = 0; i < std::size(outputs); ++i) {
        for (size_t j = i + 1; j < std::size(outputs); ++j) {
            const std::string &a = *outputs[i].second, &b = *outputs[j].second;
            if (!a.empty() && !b.empty() && !host::writes_through(a) && host::same_file(a, b))
                return usage(std::string(outputs[i].first) + " and " + outputs[j].first + " both name " + a +
                             "; give each its own file");
        }
    }
    if (!program_file.empty() && !settings.listing_file.empty() &&
        host::same_file(program_file, settings.listing_file))
        return usage("--listing names the program file " + program_file + "; give the listing its own file");
    if (!program_file.empty() && !settings.log_file.empty() && host::same_file(program_file, settings.log_file))
        return usage("--log names the program file " + program_file + "; give the log its own file");

    std::string program = program_text;
    if (!program_file.empty()) {
        std::ifstream in(program_file, std::ios::binary);
        if (!in)
            return usage("cannot read program file " + program_file);
        std::ostringstream text;
        text << in.rdbuf();
        program = text.str();
    }

    std::vector<cli::ProgramError> errors;
    std::vector<cli::Step> steps = cli::split_program(program, &errors);
    // A report folder that is missing or read-only is found now, not after
    // the whole analysis ran; a report file over the data, before the log
    // is made empty.
    if (const std::string problem = host::output::check_destinations(settings, data_files(settings, steps));
        !problem.empty())
        return usage(problem);
    host::remove_temporaries_on_signals();
    host::Session session(settings);
    if (!session.log().ok())
        return usage("cannot write the log file " + settings.log_file + ": " + session.log().why());
    // The listing is written piece by piece as tables arrive; each run
    // starts the file afresh at its first write, as the log file is.
    if (!settings.listing_file.empty()) {
        int fd = host::open_for_writing(settings.listing_file, true);
        if (fd < 0)
            return usage("cannot write the listing file " + settings.listing_file + ": " +
                         (errno == ELOOP ? "it is a symbolic link" : std::strerror(errno)));
        close(fd);
    }
    for (const std::string &w : host::output::listing_option_warnings(settings))
        session.log().warning(w);
    // Most of the module's BLAS calls are vector operations: OpenBLAS's
    // worker threads gain nothing there and spin between calls, taking a
    // core from the reading of the data. Its large products and reductions
    // take the processors for the length of the call. A user's own
    // setting wins.
    if (!getenv("OPENBLAS_NUM_THREADS")) {
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        long cpus = sysconf(_SC_NPROCESSORS_ONLN);
        setenv("DUALMAP_BLAS_THREADS", std::to_string(cpus > 1 ? cpus : 1).c_str(), 0);
    }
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
    report.choice = map_choice;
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

    bool failed = false;
    for (const cli::ProgramError &e : errors) {
        session.log().error(host::format("line %d, column %d: %s", e.line, e.column, e.message.c_str()));
        failed = true;
    }
    if (steps.empty() && errors.empty())
        session.log().warning("the program holds no DUALMAP step.");
    // The report files are rewritten as the program goes (after steps 1, 2,
    // 4, 8, ... and the last), so a program that dies later leaves what was
    // delivered before; a file written through (a pipe, /dev/stdout) gets
    // only the whole document, at the end.
    int number = 0;
    bool report_failed = false;
    auto write_report = [&](bool final) {
        std::string report_error;
        if (!report_failed &&
            !host::output::write_report_files(session, session.objects().report, &report_error, final)) {
            session.log().error(report_error);
            report_failed = failed = true;
        }
    };
    for (const cli::Step &step : steps) {
        current_step = ++number;
        int code = host::run_procedure_step(session, module.driver(), step.text, step.line, number);
        host::output::add_step_outcome(report, number, code, step.text);
        current_step = 0;
        if (code > 4)
            failed = true;
        if (cli::report_due_after(number) || number == static_cast<int>(steps.size()))
            write_report(false);
    }
    if (steps.empty())
        write_report(false);
    write_report(true);
    if (!settings.listing_file.empty() && !session.listing_started && !session.listing_names_data) {
        int fd = host::open_for_writing(settings.listing_file, false);
        if (fd >= 0)
            close(fd);
    }
    return failed ? 1 : 0;
}
