// Runs the steps up to table construction in one host step and copies out
// what construction leaves for the analysis.
#include "tests/table/table_support.h"

#include <cstring>

#include "module/module.h"
#include "syntax/options.h"
#include "setup/setup.h"
#include "tests/support/module_harness.h"
#include "zma/zma_ops.h"

namespace tabletest {

namespace {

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
    g.weight_released = zmatabl(WEIGHT, 't') == '.';
    g.rawdat_released = zmatabl(RAWDAT, 't') == '.';
    return g;
}

}  // namespace

Outcome run(const std::string &statements, const std::map<std::string, std::string> &files,
        const std::string &debug_words)
{
    host::Settings settings = dmtest::test_settings();
    settings.debug_words = debug_words;
    dmtest::HostFixture fx(settings);
    for (const auto &f : files)
        fx.write_work_file(f.first, f.second);
    Outcome r;
    fx.run_step(
        [&] {
            COM *c = dmap_com();
            dmappar();
            if (c->xexitrc > 4)
                return;
            int rc = dmapset();
            int ready = 0;
            host_data_attribute(c->datafile, HOST_ATTR_READY, &ready);
            if (c->xexitrc <= 4 && rc <= 4 && ready == 1) {
                while (host_next_by_group(c->datafile) > 0) {
                    int reset = dmapre();
                    int code = reset == 0 ? dmapcon() : -1;
                    r.groups.push_back(capture(reset, code));
                    if (code > 0 && c->xexitrc < code)
                        c->xexitrc = code;
                    if (c->xexitrc >= 1008)
                        break;
                }
            }
            r.xexitrc = c->xexitrc;
            dmapfr();
        },
        statements);
    r.log = fx.log();
    return r;
}

int count(const std::string &log, const std::string &text)
{
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

}  // namespace tabletest
