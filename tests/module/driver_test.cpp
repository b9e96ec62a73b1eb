// The procedure driver's return-code protocol and the environment set-up.
#include <gtest/gtest.h>

#include <string>

#include "host/log.h"
#include "host/objects/objects.h"
#include "module/com.h"
#include "module/module.h"
#include "tests/support/module_harness.h"

namespace {

int groups_left = 0;
int group_calls = 0;
int ready_answer = 1;

int next_group(void *) noexcept
{
    ++group_calls;
    return groups_left-- > 0 ? 1 : 0;
}

int attribute(void *, int code, void *out) noexcept
{
    *static_cast<int *>(out) = code == 23 ? ready_answer : 0;
    return 0;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct DriverCase {
    const char *name;
    const char *statements;
    int groups;
    int ready;
    int code;          // the step's end code
    bool setup_runs;   // dmapset traced
    int group_passes;  // dmapre traced this often
    bool end_request;  // the output manager got its end request
};

class DriverProtocol : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverProtocol, Codes)
{
    const DriverCase &c = GetParam();
    host::Settings s = dmtest::test_settings();
    s.debug_words = "dualmap";
    dmtest::HostFixture fx(s);
    // Large enough to build a table each group (3 x 3, with an association).
    std::string group = "u,v\nu,v\nu,v\nu,z\nw,z\nw,z\nw,y\nt,y\nt,y\nt,v\n";
    std::string csv = "g,a,b\n";
    for (const char *g : {"1", "2"}) {
        for (size_t at = 0; at < group.size(); at = group.find('\n', at) + 1)
            csv += std::string(g) + "," + group.substr(at, group.find('\n', at) + 1 - at);
    }
    fx.write_work_file("x.csv", csv);
    // A negative group count lets the host deliver the data set's own groups.
    if (c.groups >= 0)
        fx.session().register_entry<HOST_NEXT_BY_GROUP>(&next_group);
    fx.session().register_entry<HOST_DATA_ATTRIBUTE>(&attribute);
    groups_left = c.groups;
    group_calls = 0;
    ready_answer = c.ready;

    int code = fx.run_driver(c.statements);
    std::string log = fx.log();
    EXPECT_EQ(code, c.code) << log;
    EXPECT_EQ(count(log, "dmappar"), 1u) << log;
    EXPECT_EQ(count(log, "dmapset") > 0, c.setup_runs) << log;
    EXPECT_EQ(count(log, "dmapre"), static_cast<size_t>(c.group_passes)) << log;
    EXPECT_EQ(count(log, "dmapfr"), 1u) << log;
    host::HostObject *manager = fx.session().objects().last_manager();
    EXPECT_EQ(manager && manager->ended, c.end_request);
    EXPECT_NE(log.find("ended with return code " + std::to_string(c.code)), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Driver, DriverProtocol,
    ::testing::Values(
        // A parse failure skips setup and the readiness query but still releases.
        DriverCase{"parse_failure", "dualmap data=x dimens=0; tables a, b;", 2, 1, 3000, false, 0, false},
        // No BY group at all: the readiness answer (1) is the floor of the code.
        DriverCase{"no_group", "dualmap data=x; tables a, b;", 0, 1, 1, true, 0, true},
        // A warning from option processing continues into setup and the groups.
        DriverCase{"warning_continues", "dualmap data=x singular=0.001; tables a, b; by g;", -1, 1, 4, true, 2, true},
        // Two groups run; the end request follows the loop.
        DriverCase{"two_groups", "dualmap data=x; tables a, b; by g;", -1, 1, 0, true, 2, true},
        // A data set that is not ready runs no group and sends no end request.
        DriverCase{"not_ready", "dualmap data=x; tables a, b;", 2, 0, 0, true, 0, false},
        // An option error (2000) stops before setup.
        DriverCase{"option_error", "dualmap data=x singular=0; tables a, b;", 2, 1, 2000, false, 0, false}),
    [](const ::testing::TestParamInfo<DriverCase> &info) { return std::string(info.param.name); });

TEST(EnvironmentSetup, DebugOptionSwitches)
{
    struct Case {
        const char *option;
        int syn;
        int sem;
    } cases[] = {
        {nullptr, 0, 0},       {"", 0, 0},          {"   ", 0, 0},
        {"syn", 1, 0},         {"xxSynyy", 1, 0},   {"SEM", 0, 1},
        {"synsem", 1, 1},      {"semsyn", 1, 1},    {"sy n", 0, 0},
    };
    for (const Case &c : cases) {
        host::Settings s = dmtest::test_settings();
        if (c.option)
            s.options["DEBUG"] = c.option;
        dmtest::HostFixture fx(s);
        unsigned char syn = 9, sem = 9;
        fx.run_step([&] {
            dmap_env_setup();
            unsigned char *env = dmap_env();
            syn = env[DMAP_ENV_SYN];
            sem = env[DMAP_ENV_SEM];
        });
        EXPECT_EQ(syn, c.syn) << (c.option ? c.option : "(absent)");
        EXPECT_EQ(sem, c.sem) << (c.option ? c.option : "(absent)");
    }
}

TEST(EnvironmentSetup, LongDebugTextUsesAHostBlock)
{
    host::Settings s = dmtest::test_settings();
    s.options["DEBUG"] = std::string(300, 'x') + "sem";
    dmtest::HostFixture fx(s);
    unsigned char sem = 0;
    int code = fx.run_step([&] {
        dmap_env_setup();
        sem = dmap_env()[DMAP_ENV_SEM];
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(sem, 1);
}

}  // namespace
