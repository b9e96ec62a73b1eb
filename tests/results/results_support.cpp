/*
 * Runs one step of the procedure in a fresh host fixture and returns its code, its log, and the
 * tables and graphs held by the manager's delivery. run_step is the entry point; find and column
 * then search its Outcome by name.
 */
#include "tests/results/results_support.h"

#include <gtest/gtest.h>

#include "host/objects/objects.h"
#include "tests/support/module_harness.h"

namespace restest {

const host::output::Table *Outcome::find(const std::string &name) const
{
    for (const auto &t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

Outcome run_step(const std::string &statements, const std::map<std::string, std::string> &work_files,
                 const std::string &debug_words)
{
    host::Settings s = dmtest::test_settings();
    s.debug_words = debug_words;
    dmtest::HostFixture fx(s);
    for (const auto &file : work_files)
        fx.write_work_file(file.first, file.second);
    Outcome r;
    r.code = fx.run_driver(statements);
    r.log = fx.log();
    // A step that ended leaves its results with the last manager.
    host::HostObject *m = fx.session().objects().manager();
    // With no current manager the last one is used; with neither, tables and graphs stay empty.
    if (!m)
        m = fx.session().objects().last_manager();
    if (m) {
        r.tables = m->delivery->tables();
        r.graphs = m->delivery->graphs();
    }
    return r;
}

size_t column(const host::output::Table &t, const std::string &name)
{
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].name == name)
            return c;
    ADD_FAILURE() << "no column " << name << " in " << t.name;
    return 0;
}

}  // namespace restest
