// Reading groups through the host services, for the tests of this folder.
#include "tests/datasets/groups_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "module/host_abi.h"

namespace dstest {

// Counts each group's records, goes back to the group's start through host_data_position, then
// reads the group again and fetches `value` through a one-entry read list. The step's code comes
// from run_step; its lambda calls host_end_procedure(0, 0) after body returns, even when a failed
// ASSERT left body early.
Outcome read_groups(dmtest::HostFixture &fx, const std::string &name, const host::parser::ByList *by,
                    const std::string &value)
{
    Outcome out;
    // The body runs in its own frame so that its objects are gone before
    // host_end_procedure jumps out of the step.
    // The buffer lives outside the step too: a data error ends the step from
    // inside a host call, as it would end a module step with nothing to free.
    std::vector<char> buffer;
    auto body = [&] {
        std::string error;
        host::DataSet *ds = fx.session().data().open_input(name, name.find('/') != std::string::npos, &error);
        ASSERT_NE(ds, nullptr) << error;
        ds->by = by;
        const host::Variable *v = ds->find(value);
        ASSERT_NE(v, nullptr);
        host_vardesc desc;
        ASSERT_EQ(host_varinfo(ds, v->number, &desc), 0);
        // Numeric values arrive raw as the 8 bytes of a double. A character variable uses its
        // format width when it has one, or else its length, so a 4-byte text with no format gives
        // a width of 4.
        int width = desc.type == HOST_VAR_NUMERIC ? 8 : (desc.format_width ? desc.format_width : desc.length);
        // Eight '#' guard bytes follow the width, and each fetch is checked against them.
        buffer.assign(static_cast<size_t>(width) + 8, '#');
        void *list = nullptr;
        ASSERT_EQ(host_readlist_create(ds, 1, &list), 0);
        int mode = desc.type == HOST_VAR_NUMERIC ? HOST_READ_RAW : HOST_READ_FORMATTED;
        ASSERT_EQ(host_readlist_add(list, v->number, 0, buffer.data(), width, mode, 0, 0), 0);
        // The data set is told the list is ready before the list is closed, and READY must then
        // read 1.
        ASSERT_EQ(host_readlist_ready(ds), 0);
        ASSERT_EQ(host_readlist_close(list), 0);
        int ready = 0;
        ASSERT_EQ(host_data_attribute(ds, HOST_ATTR_READY, &ready), 0);
        ASSERT_EQ(ready, 1);
        while (host_next_by_group(ds) > 0) {
            const void *record = nullptr;
            int count = 0;
            // The first pass only counts. It stops at a nonzero return or at a null record, which
            // ends the group.
            while (host_read_next(ds, &record) == 0 && record)
                ++count;
            ASSERT_EQ(host_data_position(ds, HOST_POSITION_GROUP), 0);
            if (!out.groups.empty())
                out.groups += "|";
            out.groups += fx.session().data().by_line() + ":";
            int again = 0;
            while (host_read_next(ds, &record) == 0 && record) {
                ASSERT_EQ(host_readlist_fetch(list, record), 0);
                // `again` counts the second pass. A comma goes before every value but the first,
                // and the total must match the first pass.
                if (again++)
                    out.groups += ",";
                if (mode == HOST_READ_RAW) {
                    double d;
                    std::memcpy(&d, buffer.data(), sizeof d);
                    out.groups += host::shortest_number(d);
                } else {
                    std::string text(buffer.data(), static_cast<size_t>(width));
                    // Trailing blanks are dropped. An all-blank text gives npos + 1 = 0 and so an
                    // empty value, as in "s=:2".
                    out.groups += text.substr(0, text.find_last_not_of(' ') + 1);
                }
                EXPECT_EQ(buffer[static_cast<size_t>(width)], '#') << "the fetch wrote past its length";
            }
            EXPECT_EQ(again, count) << "the second pass read another number of observations";
        }
    };
    out.code = fx.run_step([&] {
        body();
        host_end_procedure(0, 0);
    });
    return out;
}

host::parser::ByList by_list(dmtest::HostFixture &fx, const std::string &name, const std::vector<std::string> &vars,
                             bool notsorted)
{
    host::parser::ByList list;
    list.notsorted = notsorted;
    // Builds its own DataLibraries from the work directory and the session's library settings,
    // only to look up variable numbers.
    host::DataLibraries libs(fx.work_dir(), fx.session().settings().libraries);
    std::string error;
    host::DataSet *ds = libs.open_input(name, name.find('/') != std::string::npos, &error);
    EXPECT_NE(ds, nullptr) << error;
    if (!ds)
        return list;
    for (const std::string &v : vars) {
        // A leading '-' means DESCENDING and is stripped before the lookup. A name that is not
        // found fails the expectation and is left out, while later names are still added.
        bool desc = !v.empty() && v[0] == '-';
        const host::Variable *var = ds->find(desc ? v.substr(1) : v);
        EXPECT_NE(var, nullptr) << v;
        if (var)
            list.vars.push_back({var->number, desc, notsorted});
    }
    return list;
}

}  // namespace dstest
