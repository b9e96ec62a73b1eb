// dmapp1 and dmappar against a host whose parser and object system are
// stand-ins: the parse leaves a hand-built result, and the output manager
// records the requests it receives.
#include <gtest/gtest.h>

#include <cstring>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

using Ids = std::vector<std::string>;

// ---- stand-in parser -----------------------------------------------------

FakeParse *g_parse;          // what the parse leaves; null: a parse error
// Counts parse calls, so a test can check that dmapp1 parses the statements once.
int g_parses;

void *fake_bind(int, int, void *, void *) noexcept
{
    static int handle;
    return &handle;
}

void *fake_parser_context() noexcept
{
    static int context;
    return &context;
}

// Installs the hand-built result. With g_parse null it instead writes a 16-bit 1 at
// DMAP_ENV_PARSE_ERROR. It returns 0 either way, so a failure shows only through that field, and
// dmapp1 then returns 3000.
int fake_parse(void *, void *, int, void *, int, int) noexcept
{
    ++g_parses;
    if (g_parse) {
        g_parse->install();
    } else {
        int16_t failed = 1;
        std::memcpy(dmap_env() + DMAP_ENV_PARSE_ERROR, &failed, sizeof failed);
    }
    return 0;
}

// ---- stand-in object system ----------------------------------------------

struct Request {
    void *object;
    int64_t id, argument;
    std::vector<host_param> params;
};

// root_rc and give_root shape fake_root's answer; create_answer and give_manager shape the reply
// to request 147; graphics is the byte that fake_query writes back.
struct Objects {
    int root_rc = 0;
    bool give_root = true;
    int64_t create_answer = 0;
    bool give_manager = true;
    unsigned char graphics = 1;
    std::vector<Request> requests;
    std::vector<int64_t> query_args;
    int query_tag = 0, query_type = 0;
    host_method methods[6]{};
    host_object root{}, manager{};
};
Objects *g_objects;
// Only its address is used: fake_title returns it for set 0, number 100, and the test then finds
// it among the title request's parameters.
int g_title;   // address stands for the text object of title 100

int fake_root(void **root, int) noexcept
{
    *root = g_objects->give_root ? &g_objects->root : nullptr;
    return g_objects->root_rc;
}

// Parameter lists end at tag 0; each list is copied, so the tests can inspect it after the call.
// For request 147, the manager's address goes out through the tag-144 slot, and create_answer is
// returned; -17 there ends the step with end code -17.
int64_t fake_request(void *object, int64_t id, int64_t argument, const host_param *params) noexcept
{
    Request r{object, id, argument, {}};
    for (const host_param *p = params; p && p->tag != 0; ++p)
        r.params.push_back(*p);
    g_objects->requests.push_back(r);
    if (id == 147) {
        for (const host_param *p = params; p && p->tag != 0; ++p)
            if (p->tag == 144 && g_objects->give_manager)
                *static_cast<void **>(p->v.out) = &g_objects->manager;
        return g_objects->create_answer;
    }
    return 0;
}

void *fake_title(int set, int number) noexcept
{
    return set == 0 && number == 100 ? &g_title : nullptr;
}

// Stores 1 or 0 for whether the object is the manager and the context is method slot 3, then a and
// b. It answers by writing the graphics byte through the first parameter's out pointer.
int64_t fake_query(void *object, void *context, int64_t a, int64_t b, void *c) noexcept
{
    g_objects->query_args = {object == &g_objects->manager, context == &g_objects->methods[3],
                             a, b};
    host_param *q = static_cast<host_param *>(c);
    g_objects->query_tag = q[0].tag;
    g_objects->query_type = q[0].type;
    *static_cast<unsigned char *>(q[0].v.out) = g_objects->graphics;
    return 0;
}

class Dmappar : public ::testing::Test {
protected:
    explicit Dmappar(const std::string &words = "") : host_(words)
    {
        host::Session &s = host_.fixture().session();
        s.register_entry<HOST_BIND_ROUTINE>(&fake_bind);
        s.register_entry<HOST_PARSER_CONTEXT>(&fake_parser_context);
        s.register_entry<HOST_PARSE_STATEMENTS>(&fake_parse);
        s.register_entry<HOST_OBJECT_ROOT>(&fake_root);
        s.register_entry<HOST_OBJECT_REQUEST>(&fake_request);
        s.register_entry<HOST_CATALOG_TITLE>(&fake_title);
        // Only slot 3 of the manager's method table is filled; its context points to itself so
        // fake_query can check that it was called with the right context.
        objects_.methods[3].fn = host_method_entry(&fake_query);
        objects_.methods[3].context = &objects_.methods[3];
        objects_.manager.methods = objects_.methods;
        g_objects = &objects_;
        g_parse = &parse_;
        g_parses = 0;
    }
    ~Dmappar() override
    {
        // The globals are cleared so no later test reaches this fixture's destroyed members.
        g_objects = nullptr;
        g_parse = nullptr;
    }

    // Runs `step` (dmapp1 or dmappar) with COM.debug preset; returns its code.
    int run(int (*step)(void), int debug = 0)
    {
        int rc = -1;
        // end_ keeps the step's end code; COM is copied inside the step, because the checks run
        // after host_.run returns.
        end_ = host_.run([&] {
            dmap_com()->debug = debug;
            rc = step();
            com_ = *dmap_com();
        });
        return rc;
    }

    OptionsHost host_;
    Objects objects_;
    FakeParse parse_;
    COM com_{};
    int end_ = 0;
};

class DmapparTraced : public Dmappar {
protected:
    // The debug word list "dualmap=2" makes dmappar set COM.debug to 2 and trace each step.
    DmapparTraced() : Dmappar("dualmap=2") {}
};

TEST_F(Dmappar, Dmapp1ObtainsTheOutputManager)
{
    EXPECT_EQ(run(&dmapp1), 0);
    EXPECT_EQ(g_parses, 1);
    EXPECT_EQ(com_.print, 1);
    EXPECT_EQ(com_.objroot, &objects_.root);
    EXPECT_EQ(com_.outmgr, &objects_.manager);
    EXPECT_EQ(com_.kelgraph, 1);

    const auto &rq = objects_.requests;
    ASSERT_EQ(rq.size(), 3u);
    // The manager is made by the root object.
    EXPECT_EQ(rq[0].object, &objects_.root);
    EXPECT_EQ(rq[0].id, 147);
    EXPECT_EQ(rq[0].argument, 4);
    ASSERT_EQ(rq[0].params.size(), 4u);
    EXPECT_EQ(rq[0].params[0].tag, 143);
    EXPECT_EQ(rq[0].params[0].type, 20);
    EXPECT_EQ(std::string(static_cast<const char *>(rq[0].params[0].v.p), rq[0].params[0].length), "kel");
    EXPECT_EQ(rq[0].params[1].tag, 146);
    EXPECT_EQ(rq[0].params[1].type, 20);
    EXPECT_EQ(std::string(static_cast<const char *>(rq[0].params[1].v.p), rq[0].params[1].length),
              "manager");
    EXPECT_EQ(rq[0].params[2].tag, 144);
    EXPECT_EQ(rq[0].params[2].type, 12);
    EXPECT_EQ(rq[0].params[3].tag, 383);
    EXPECT_EQ(rq[0].params[3].type, 3);
    EXPECT_EQ(rq[0].params[3].v.i, 344);
    // Then opened and given its title.
    EXPECT_EQ(rq[1].object, &objects_.manager);
    EXPECT_EQ(rq[1].id, 435);
    EXPECT_EQ(rq[1].argument, 0);
    EXPECT_TRUE(rq[1].params.empty());
    EXPECT_EQ(rq[2].object, &objects_.manager);
    EXPECT_EQ(rq[2].id, 439);
    EXPECT_EQ(rq[2].argument, 5);
    ASSERT_EQ(rq[2].params.size(), 4u);
    const int tags[] = {440, 2558, 148, 577}, types[] = {3, 13, 3, 66};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rq[2].params[i].tag, tags[i]);
        EXPECT_EQ(rq[2].params[i].type, types[i]);
    }
    EXPECT_EQ(rq[2].params[0].v.i, 1);
    EXPECT_EQ(rq[2].params[1].v.i, 1);
    EXPECT_EQ(rq[2].params[2].v.i, -1);
    EXPECT_EQ(rq[2].params[3].v.p, &g_title);
    // The graphics question goes through the fourth method pair.
    EXPECT_EQ(objects_.query_args, (std::vector<int64_t>{1, 1, 2, 1}));
    EXPECT_EQ(objects_.query_tag, 1334);
    EXPECT_EQ(objects_.query_type, 13);
}

TEST_F(Dmappar, Dmapp1GraphicsOff)
{
    objects_.graphics = 0;
    EXPECT_EQ(run(&dmapp1), 0);
    EXPECT_EQ(com_.kelgraph, 0);
}

TEST_F(Dmappar, Dmapp1NoprintAsksNoManager)
{
    parse_.flag(NOPRINT);
    EXPECT_EQ(run(&dmapp1), 0);
    EXPECT_EQ(com_.print, 0);
    EXPECT_TRUE(objects_.requests.empty());
    EXPECT_EQ(com_.outmgr, nullptr);
}

TEST_F(Dmappar, Dmapp1ParseError)
{
    g_parse = nullptr;
    EXPECT_EQ(run(&dmapp1), 3000);
    EXPECT_TRUE(objects_.requests.empty());
}

TEST_F(Dmappar, Dmapp1NoRoot)
{
    objects_.root_rc = -5;
    EXPECT_EQ(run(&dmapp1), 1012);
    // xexitrc stays 0 here, since a negative code does not raise the maximum.
    EXPECT_EQ(com_.xexitrc, 0);   // a negative code does not raise the maximum
    EXPECT_TRUE(objects_.requests.empty());

    objects_.root_rc = 0;
    objects_.give_root = false;
    EXPECT_EQ(run(&dmapp1), 1012);
}

TEST_F(Dmappar, Dmapp1RefusedManagerEndsTheRun)
{
    objects_.create_answer = -17;
    run(&dmapp1);
    EXPECT_EQ(end_, -17);
    EXPECT_EQ(objects_.requests.size(), 1u);
}

TEST_F(Dmappar, Dmapp1MissingManagerIsAHostFailure)
{
    objects_.give_manager = false;
    // Without a manager, dmapp1 gives 1012 and stops before the graphics question.
    EXPECT_EQ(run(&dmapp1), 1012);
    EXPECT_EQ(objects_.requests.size(), 1u);
    EXPECT_EQ(objects_.query_args.size(), 0u);
}

TEST_F(Dmappar, CleanRun)
{
    parse_.list(S_VAR, {1, 2, 3});
    EXPECT_EQ(run(&dmappar), 0);
    EXPECT_EQ(com_.xexitrc, 0);
    EXPECT_EQ(com_.debug, 0);
    EXPECT_EQ(com_.nvars, 3);
    EXPECT_TRUE(record().messages.empty());
    EXPECT_TRUE(record().traces.empty());
}

TEST_F(Dmappar, WorstCodeOfTheChecks)
{
    // TABLES a; (4 from dmapp6) with SINGULAR=0 (2000 from dmapp4).
    parse_.list(S_TABLES1, {1}).number(S_SINGULAR, 0.0);
    // Both checks run and report in step order; the run code and xexitrc are the larger of 4 and
    // 2000.
    EXPECT_EQ(run(&dmappar), 2000);
    EXPECT_EQ(com_.xexitrc, 2000);
    EXPECT_EQ(record().message_ids(), (Ids{"344-54", "344-72"}));
}

TEST_F(Dmappar, Dmapp2CodeSurvivesLaterSteps)
{
    // PLOTS without graphics (4 from dmapp2), nothing else wrong.
    objects_.graphics = 0;
    parse_.list(S_VAR, {1, 2}).flag(PLOTS);
    EXPECT_EQ(run(&dmappar), 4);
    EXPECT_EQ(com_.xexitrc, 4);
}

TEST_F(Dmappar, ParseErrorStopsAfterDmapp1)
{
    g_parse = nullptr;
    EXPECT_EQ(run(&dmappar), 3000);
    EXPECT_EQ(com_.xexitrc, 3000);
    EXPECT_TRUE(record().messages.empty());
}

TEST_F(Dmappar, ListErrorStopsAfterDmapp3)
{
    // No VAR and no TABLES: dmapp3 fails; dmapp4 would have reported SINGULAR=1.
    parse_.number(S_SINGULAR, 1.0);
    // dmapp3 fails with 344-18 and 3000, so dmapp4 never issues its 344-65.
    EXPECT_EQ(run(&dmappar), 3000);
    EXPECT_EQ(record().message_ids(), Ids{"344-18"});
}

TEST_F(Dmappar, VarModeFailureCode)
{
    parse_.list(S_VAR, {1});
    // A single VAR variable makes dmappar return 1008.
    EXPECT_EQ(run(&dmappar), 1008);
    EXPECT_EQ(com_.xexitrc, 1008);
}

TEST_F(DmapparTraced, DebugLevelAndTraces)
{
    parse_.list(S_VAR, {1, 2});
    EXPECT_EQ(run(&dmappar), 0);
    EXPECT_EQ(com_.debug, 2);
    std::vector<std::string> steps;
    // Only traces starting with "dmap" are kept, so any other traces are left out of the
    // comparison.
    for (const std::string &t : record().traces)
        if (t.compare(0, 4, "dmap") == 0)
            steps.push_back(t);
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "dmappar", "dmapp1", "dmapp1 return", "dmapp2", "dmapp2 return",
                         "dmapp3", "dmapp3 return", "dmapp4", "dmapp4 return", "dmapp5",
                         "dmapp5 return", "dmapp6", "dmapp6 return", "dmapp7", "dmapp7 return",
                         "dmappar return"}));
    // The listing switch happens once, around the debug word lookup.
    EXPECT_EQ(record().listing, (std::vector<std::string>{"listing -1", "switch 28 1", "listing 0"}));
}

}  // namespace
