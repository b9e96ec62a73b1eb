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

namespace {

// A group that ends with 1008 or more ends the run: the groups after it are
// not read and the output manager gets no end request. Here a text in the
// numeric column n of the second group makes the host fail (code 2000)
// while it reads that group: the schema declares the types, so no scan
// reads ahead, nor does a BY sort under NOTSORTED. The module's own 1008
// needs a table of 2^31 levels.
TEST(DriverGroups, CodeOf1008OrMoreEndsTheRunWithoutEndRequest)
{
    host::Settings s = dmtest::test_settings();
    s.debug_words = "dualmap";
    dmtest::HostFixture fx(s);
    std::string csv = "g,a,b,n\n";
    for (const char *g : {"2", "1", "3"})
        for (const char *row : {"u,v", "u,v", "u,z", "w,z", "w,z", "w,y", "t,y", "t,v", "t,v"})
            csv += std::string(g) + "," + row + (std::string(g) == "1" && std::string(row) == "w,y" ? ",x" : ",1") +
                   "\n";
    fx.write_work_file("x.csv", csv);
    fx.write_work_file("x.schema.json",
                       R"({"variables": {"g": {"type": "numeric"}, "a": {"type": "character", "length": 1},)"
                       R"( "b": {"type": "character", "length": 1}, "n": {"type": "numeric"}}})");
    int code = fx.run_driver("dualmap data=x; tables a, b; by g notsorted;");
    std::string log = fx.log();
    EXPECT_GE(code, 1008) << log;
    // group 2 was analysed; the failure came in the second group, the third was never read
    EXPECT_EQ(count(log, "dmapo4"), 1u) << log;
    EXPECT_LE(count(log, "dmapre"), 2u) << log;
    EXPECT_NE(log.find("line 16, column 4 (n): 'x' is not a number"), std::string::npos) << log;
    host::HostObject *manager = fx.session().objects().last_manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->ended) << log;
}

}  // namespace

namespace {

void *no_routine(int, int, void *, void *) noexcept
{
    return nullptr;
}

// The host cannot bind its statement parsing routines: message 129-54 and
// the step ends with 1012 before any statement is read or any group runs.
TEST(DriverBinding, FailedBindingEndsTheStepWithMessage)
{
    host::Settings s = dmtest::test_settings();
    s.debug_words = "dualmap";
    dmtest::HostFixture fx(s);
    fx.write_work_file("x.csv", "a,b\nu,v\nw,z\n");
    fx.session().register_entry<HOST_BIND_ROUTINE>(&no_routine);
    int code = fx.run_driver("dualmap data=x; tables a, b;");
    std::string log = fx.log();
    EXPECT_EQ(code, 1012) << log;
    EXPECT_EQ(count(log, "statement parsing routines could not be bound"), 1u) << log;
    EXPECT_EQ(count(log, "dmapre"), 0u) << log;
}

}  // namespace
