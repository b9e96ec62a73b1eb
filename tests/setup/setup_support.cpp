// Runs option processing, setup and the per-group reset in one host step
// and copies out what they leave behind.
#include "tests/setup/setup_support.h"

#include <cstring>

#include "syntax/options.h"
#include "tests/support/module_harness.h"
#include "zma/zma_ops.h"

namespace setuptest {

namespace {

// The host's own entries, wrapped to count what dmapre asks of them.
host_read_next_fn real_read_next = nullptr;
host_read_count_fn real_read_count = nullptr;
host_read_block_fn real_read_block = nullptr;
host_data_position_fn real_position = nullptr;
// Both counters are zeroed before each group's dmapre call, so they hold that group's totals, and
// the wrappers below add to them.
int reads = 0;
int positions = 0;

// A read counts only when the host returns status 0 and delivers a record; a zero status with a
// null record adds nothing.
int counting_read_next(void *dataset, const void **record) noexcept
{
    int status = real_read_next(dataset, record);
    if (status == 0 && *record)
        ++reads;
    return status;
}

// Adds every observation the host counted in one call, so a first pass that counts without
// decoding still adds its full row count, giving the twice-the-rows totals the tests expect.
int counting_read_count(void *dataset, int64_t *count) noexcept
{
    int status = real_read_count(dataset, count);
    if (status == 0)
        reads += static_cast<int>(*count);
    return status;
}

// Adds the number of rows the host delivered into the block, not the max that was asked for.
int counting_read_block(void *dataset, void *list, const void *origin, void *block, long stride, int max,
                        int *count) noexcept
{
    int status = real_read_block(dataset, list, origin, block, stride, max, count);
    if (status == 0)
        reads += *count;
    return status;
}

// The count goes up before the host is called, so a request the host refuses is counted too.
int counting_position(void *dataset, int request) noexcept
{
    ++positions;
    return real_position(dataset, request);
}

// Copies what dmapre left for one group before the next group or dmapfr replaces it. A pair-table
// count wins over a Burt count, and -1 means neither was kept. Rows stay empty when the code is
// nonzero or RAWDAT was not stored.
Group capture_group(int code)
{
    COM *c = dmap_com();
    Group g;
    g.code = code;
    g.nrawrows = c->nrawrows;
    g.reads = reads;
    g.positions = positions;
    g.residence = static_cast<char>(zmatabl(RAWDAT, 'm'));
    g.tallied = c->storedtally ? zmatally_rows(c->storedtally) : c->storedburt ? zmaburt_rows(c->storedburt) : -1;
    if (code != 0 || zmatabl(RAWDAT, 't') == '.')
        return g;
    zmakey(RAWDAT, 'f');
    for (int i = 0; i < c->nrawrows; ++i) {
        std::string row;
        for (int j = 0; j < c->nrawcols; ++j) {
            // Each element goes in as its 8 raw bytes, so a row compares byte for byte with
            // strings built by num, text and right.
            double x = zmaelem(RAWDAT, i, j);
            row.append(reinterpret_cast<const char *>(&x), sizeof x);
        }
        g.rows.push_back(row);
    }
    zmaclea(0);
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
    host_context *ctx = fx.session().context();
    // The host's own entries are saved before the wrappers are registered, so each wrapper can
    // forward to them; every call to run overwrites these globals.
    real_read_next = reinterpret_cast<host_read_next_fn>(ctx->family[204][3]);
    real_read_count = reinterpret_cast<host_read_count_fn>(ctx->family[204][7]);
    real_read_block = reinterpret_cast<host_read_block_fn>(ctx->family[204][8]);
    real_position = reinterpret_cast<host_data_position_fn>(ctx->family[204][2]);
    fx.session().register_entry<HOST_READ_NEXT>(&counting_read_next);
    fx.session().register_entry<HOST_READ_COUNT>(&counting_read_count);
    fx.session().register_entry<HOST_READ_BLOCK>(&counting_read_block);
    fx.session().register_entry<HOST_DATA_POSITION>(&counting_position);

    Outcome r;
    r.step_code = fx.run_step(
        [&] {
            COM *c = dmap_com();
            dmappar();
            // When option processing ends above 4, setup never runs: setup_code stays -1 and
            // groups stays empty.
            if (c->xexitrc > 4)
                return;
            r.setup_code = dmapset();
            DMAPVAR *v = dmap_vars();
            if (v)
                r.records.assign(v, v + c->nvarstrs);
            if (v && c->varstr)
                r.varstr = static_cast<int>(static_cast<DMAPVAR *>(c->varstr) - v);
            r.nvars = c->nvars;
            r.nvarstrs = c->nvarstrs;
            r.nrawcols = c->nrawcols;
            r.bufflen = c->bufflen;
            r.lengthrow = c->lengthrow;
            r.lengthcol = c->lengthcol;
            r.lengthmax = c->lengthmax;
            r.weight = c->weight;
            r.idvar = c->idvar;
            r.nexpr1 = c->nexpr1;
            r.nexpr2 = c->nexpr2;
            r.zmaflag = c->zmaflag;
            r.tolerance = c->zma.proc.tolerance;
            if (c->zmaflag)
                for (int m = 0; m <= DMAP_LAST_MATRIX; ++m)
                    r.names.push_back(zmaent(m)->name);
            int ready = 0;
            host_data_attribute(c->datafile, HOST_ATTR_READY, &ready);
            // Groups are read only when both codes are at most 4 and the data set reports ready.
            if (c->xexitrc <= 4 && r.setup_code <= 4 && ready == 1) {
                while (host_next_by_group(c->datafile) > 0) {
                    reads = positions = 0;
                    int code = dmapre();
                    r.groups.push_back(capture_group(code));
                }
            }
            r.xexitrc = c->xexitrc;
            // Runs only after every copy has been taken, since it returns the blocks that were
            // read from.
            dmapfr();
        },
        statements);
    r.log = fx.log();
    r.listing = fx.listing();
    return r;
}

std::string num(double x)
{
    return std::string(reinterpret_cast<const char *>(&x), sizeof x);
}

std::string text(const std::string &t, int units)
{
    std::string s = t;
    // resize both pads and cuts to units * 8 bytes: text("ab", 1) gives "ab" followed by 6 blanks.
    s.resize(static_cast<size_t>(units) * 8, ' ');
    return s;
}

std::string right(const std::string &t, int width, int units)
{
    // right("1", 12, 2) gives 11 blanks and "1", then 4 more blanks to make 16 bytes.
    return text(std::string(static_cast<size_t>(width) - t.size(), ' ') + t, units);
}

}  // namespace setuptest
