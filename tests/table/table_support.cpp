// Runs the steps up to table construction in one host step and copies out
// what construction leaves for the analysis.
#include "tests/table/table_support.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include <sqlite3.h>

#include "module/module.h"
#include "syntax/options.h"
#include "setup/setup.h"
#include "tests/support/module_harness.h"
#include "zma/zma_ops.h"

namespace tabletest {

namespace {

// Copies matrix m element by element into rows of doubles. It returns an empty table when
// zmatabl(m, 't') gives '.', which is the same test capture uses for a released matrix.
Table numbers(int m)
{
    Table t;
    if (zmatabl(m, 't') == '.')
        return t;
    int rows = 0, cols = 0;
    zmagord(m, &rows, &cols);
    zmakey(m, 'f');
    for (int i = 0; i < rows; ++i) {
        std::vector<double> row;
        for (int j = 0; j < cols; ++j)
            row.push_back(zmaelem(m, i, j));
        t.push_back(row);
    }
    zmaclea(0);
    return t;
}

// Walks m like numbers, but appends each element's raw bytes to one string per row. With 8-byte
// doubles, a label row of two elements becomes a 16-byte string.
Labels labels(int m)
{
    Labels l;
    if (zmatabl(m, 't') == '.')
        return l;
    int rows = 0, cols = 0;
    zmagord(m, &rows, &cols);
    zmakey(m, 'f');
    for (int i = 0; i < rows; ++i) {
        std::string s;
        for (int j = 0; j < cols; ++j) {
            double x = zmaelem(m, i, j);
            s.append(reinterpret_cast<const char *>(&x), sizeof x);
        }
        l.push_back(s);
    }
    zmaclea(0);
    return l;
}

// The counts from the COM record are copied in every case. Matrices and labels are read only when
// code is 0, so a group that failed or was skipped (-1) has empty tables.
Group capture(int reset_code, int code)
{
    COM *c = dmap_com();
    Group g;
    g.reset_code = reset_code;
    g.code = code;
    g.nrows = c->nrows;
    g.ncols = c->ncols;
    g.nsuprows = c->nsuprows;
    g.nsupcols = c->nsupcols;
    g.burtn = c->burtn;
    g.fuzzy = c->fuzzy;
    if (code != 0)
        return g;
    g.contingency = numbers(CONTINGE);
    g.srows = numbers(SROWS);
    g.scols = numbers(SCOLS);
    g.supcosns = numbers(SUPCOSNS);
    g.rowlab = labels(ROWLAB);
    g.collab = labels(COLLAB);
    g.srowlab = labels(SROWLAB);
    g.scollab = labels(SCOLLAB);
    g.nrowlab = labels(NROWLAB);
    g.ncollab = labels(NCOLLAB);
    g.nsrowlab = labels(NSROWLAB);
    g.nscollab = labels(NSCOLLAB);
    // These flags are read after the copies above, so copying never affects them.
    g.weight_released = zmatabl(WEIGHT, 't') == '.';
    g.rawdat_released = zmatabl(RAWDAT, 't') == '.';
    return g;
}

// The fields of one line of a fixture (fixtures quote nothing).
std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    // getline gives no field after a trailing comma.
    while (std::getline(in, field, ','))
        out.push_back(field);
    // This adds the missing last field: "a,b," gives three fields, and ",," gives three empty
    // ones.
    if (!line.empty() && line.back() == ',')
        out.emplace_back();
    return out;
}

bool is_number(const std::string &t)
{
    char *end = nullptr;
    std::strtod(t.c_str(), &end);
    // A string counts as a number only when strtod uses all of it: "1.5" passes, while "1.5x" and
    // "" do not.
    return !t.empty() && end && *end == '\0';
}

std::string quoted(const std::string &name)
{
    return "\"" + name + "\"";
}

// Loads each CSV fixture NAME.csv as the table NAME of the SQLite file
// path: a column is REAL when every non-empty field is a number, else TEXT;
// an empty field (or "." in a numeric column) is NULL.
void load_sqlite(const std::string &path, const std::map<std::string, std::string> &files)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        std::abort();
    for (const auto &f : files) {
        // Only fixtures whose names end in ".csv" become tables; any other file is skipped.
        if (f.first.size() < 4 || f.first.compare(f.first.size() - 4, 4, ".csv") != 0)
            continue;
        const std::string name = f.first.substr(0, f.first.size() - 4);
        std::istringstream in(f.second);
        std::string line;
        std::getline(in, line);
        const std::vector<std::string> header = fields(line);
        std::vector<std::vector<std::string>> rows;
        while (std::getline(in, line))
            rows.push_back(fields(line));
        // Each column starts out REAL. A column whose fields are all empty or "." stays REAL, and
        // fields past the header's width are ignored.
        std::vector<bool> numeric(header.size(), true);
        for (const auto &row : rows)
            for (size_t k = 0; k < row.size() && k < header.size(); ++k)
                if (!row[k].empty() && row[k] != "." && !is_number(row[k]))
                    numeric[k] = false;
        std::string create = "CREATE TABLE " + quoted(name) + " (";
        std::string insert = "INSERT INTO " + quoted(name) + " VALUES (";
        for (size_t k = 0; k < header.size(); ++k) {
            create += (k ? ", " : "") + quoted(header[k]) + (numeric[k] ? " REAL" : " TEXT");
            insert += k ? ", ?" : "?";
        }
        if (sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        for (const auto &row : rows) {
            for (size_t k = 0; k < header.size(); ++k) {
                // Rows shorter than the header get NULL in their missing trailing columns.
                const std::string v = k < row.size() ? row[k] : "";
                const int at = static_cast<int>(k) + 1;
                // "." becomes NULL only in a REAL column; in a TEXT column it is stored as the
                // text ".".
                if (v.empty() || (numeric[k] && v == "."))
                    sqlite3_bind_null(st, at);
                else if (numeric[k])
                    sqlite3_bind_double(st, at, std::strtod(v.c_str(), nullptr));
                else
                    sqlite3_bind_text(st, at, v.c_str(), -1, SQLITE_TRANSIENT);
            }
            if (sqlite3_step(st) != SQLITE_DONE)
                std::abort();
            // Resetting lets the one prepared insert run again for the next row; every column is
            // bound anew for each row.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

}  // namespace

// Runs parsing, setup and per-group construction in one host step and records each group. From
// SQLite, the fixtures are loaded into WORK/fixtures.sqlite and library SQ points at that file;
// otherwise they are written as WORK files.
Outcome run(const std::string &statements, const std::map<std::string, std::string> &files,
        const std::string &debug_words, bool from_sqlite)
{
    host::Settings settings = dmtest::test_settings();
    settings.debug_words = debug_words;
    std::string program = statements;
    if (from_sqlite) {
        const std::string db = settings.work_dir + "/fixtures.sqlite";
        load_sqlite(db, files);
        settings.libraries["SQ"] = db;
        // Every data=NAME, in any case, is redirected into the library: "dualmap data=d freqout"
        // becomes "dualmap data=sq.d freqout".
        program = std::regex_replace(statements, std::regex("data=(\\w+)", std::regex::icase), "data=sq.$1");
    }
    dmtest::HostFixture fx(settings);
    if (!from_sqlite)
        for (const auto &f : files)
            fx.write_work_file(f.first, f.second);
    Outcome r;
    fx.run_step(
        [&] {
            COM *c = dmap_com();
            dmappar();
            // If parsing ends above 4, the step returns with no groups, leaving r.xexitrc unset
            // and skipping dmapfr.
            if (c->xexitrc > 4)
                return;
            int rc = dmapset();
            int ready = 0;
            host_data_attribute(c->datafile, HOST_ATTR_READY, &ready);
            // Groups are read only when parsing and setup both end at 4 or below and the data file
            // reports itself ready.
            if (c->xexitrc <= 4 && rc <= 4 && ready == 1) {
                while (host_next_by_group(c->datafile) > 0) {
                    int reset = dmapre();
                    // Construction runs only after a reset that returns 0; otherwise the group is
                    // recorded with code -1.
                    int code = reset == 0 ? dmapcon() : -1;
                    r.groups.push_back(capture(reset, code));
                    // xexitrc keeps the largest code. For example, 108 raises it from 0 to 108 and
                    // the loop goes on, while a code of 1008 or more stops it.
                    if (code > 0 && c->xexitrc < code)
                        c->xexitrc = code;
                    if (c->xexitrc >= 1008)
                        break;
                }
            }
            r.xexitrc = c->xexitrc;
            dmapfr();
        },
        program);
    // The log and listing are read after run_step returns, so they hold the whole step.
    r.log = fx.log();
    r.listing = fx.listing();
    return r;
}

int count(const std::string &log, const std::string &text)
{
    int n = 0;
    // The search advances by one character, so matches may overlap: "aa" in "aaa" counts 2 here,
    // where storetest::count_of gives 1.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

}  // namespace tabletest
