// Test support for the output tests (see output_support.h).
#include "tests/output/output_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "host/output/delivery.h"
#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace outtest {

// Starts from the shared test settings and sends the listing to listing.txt in the work directory,
// the file text() reads back; each option such as PAGESIZE "20" adds or replaces that key in
// s.options.
OutputHost::OutputHost(const std::map<std::string, std::string> &options)
{
    host::Settings s = dmtest::test_settings();
    listing = s.work_dir + "/listing.txt";
    s.listing_file = listing;
    for (const auto &o : options)
        s.options[o.first] = o.second;
    fx = std::make_unique<dmtest::HostFixture>(s);
}

void OutputHost::run(const std::function<void()> &body, char perfreq)
{
    // Each call creates a new output manager in COM.outmgr before the body runs. If zmainit fails,
    // the ASSERT_EQ returns from the lambda before the body runs.
    fx->run_step([&] {
        COM *c = dmap_com();
        ASSERT_EQ(zmainit(48, 512, 4096, 2, 90), 0);
        // perfreq is set before the body, so code in the body reads it from COM.
        c->perfreq = perfreq;
        c->outmgr = fx->session().objects().create_manager();
        body();
        // zmaend runs after the body inside the same step; a body that returns early through a
        // failed assertion skips it.
        zmaend();
    });
}

host::HostObject *OutputHost::manager()
{
    // When the session has no current manager, it falls back to last_manager(), so tables(),
    // graphs() and request_ids() still reach the manager that run() created.
    host::HostObject *m = fx->session().objects().manager();
    return m ? m : fx->session().objects().last_manager();
}

const std::vector<host::output::Table> &OutputHost::tables()
{
    return manager()->delivery->tables();
}

const std::vector<host::output::Graph> &OutputHost::graphs()
{
    return manager()->delivery->graphs();
}

std::vector<int64_t> OutputHost::request_ids()
{
    std::vector<int64_t> ids;
    for (const auto &r : manager()->received)
        ids.push_back(r.id);
    return ids;
}

std::string OutputHost::text() const
{
    // If the listing file was never written, the stream fails and the result is the empty string.
    std::ifstream in(listing);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void make(int m, int rows, int cols, const std::vector<double> &v)
{
    // v must hold rows*cols values, row by row; the loop copies exactly v.size() values into the
    // store, so a shorter v leaves later cells unset.
    ASSERT_EQ(zmaallo(m, rows, cols, 'r'), 0);
    double *p = zmawrit(m);
    for (size_t k = 0; k < v.size(); ++k)
        p[k] = v[k];
    zmakey(m, 'u');
}

void labels(int m, int width, const std::vector<std::string> &texts)
{
    // Each row is width/8 doubles, so width 8 gives one column. For width 8, "r1" is stored as
    // "r1" followed by six blanks. Each text must fit in width bytes.
    ASSERT_EQ(zmaallo(m, static_cast<int>(texts.size()), width / 8, 'r'), 0);
    char *p = reinterpret_cast<char *>(zmawrit(m));
    std::memset(p, ' ', texts.size() * static_cast<size_t>(width));
    for (size_t i = 0; i < texts.size(); ++i)
        std::memcpy(p + i * static_cast<size_t>(width), texts[i].data(), texts[i].size());
    zmakey(m, 'u');
}

std::vector<std::string> names(const std::vector<host::output::Table> &tables)
{
    std::vector<std::string> out;
    for (const auto &t : tables)
        out.push_back(t.name);
    return out;
}

const host::output::Table *find(const std::vector<host::output::Table> &tables, const std::string &name)
{
    for (const auto &t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

std::vector<std::string> headers(const host::output::Table &t)
{
    std::vector<std::string> out;
    for (const auto &c : t.columns)
        out.push_back(c.header);
    return out;
}

}  // namespace outtest
