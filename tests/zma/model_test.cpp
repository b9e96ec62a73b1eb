// Model-based test of the matrix store: random sequences of allocations,
// reallocations, keys, element writes, disk allocations, releases,
// operations that place results, and cleanups, checked after every step
// against a plain in-memory reference of every matrix's shape and contents.
// The same sequence runs under several memory limits, down to one where
// nearly every matrix spills, and must end with the same contents in all.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::as_operation;
using zmatest::contents;
using zmatest::make_host;

constexpr int kNumbers = 16;   // matrices 1..16
constexpr int kSteps = 600;

struct Ref {
    int rows = 0, cols = 0;
    char type = '.';
    std::vector<double> v;
    bool bolted = false;
};

using Model = std::map<int, Ref>;

struct Shape {
    int rows, cols;
    char type;
};

Shape random_shape(std::mt19937 &rng)
{
    static const char types[] = "rcsludb";
    std::uniform_int_distribution<int> dim(1, 12), t(0, 6);
    Shape s{dim(rng), dim(rng), types[t(rng)]};
    if (s.type != 'r' && s.type != 'c')
        s.rows = s.cols;
    return s;
}

std::vector<double> random_values(std::mt19937 &rng, int n)
{
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    std::vector<double> v(static_cast<size_t>(n));
    for (double &x : v)
        x = u(rng);
    return v;
}

// Fills m (locked or bolted) with vals.
void fill(int m, const std::vector<double> &vals)
{
    double *p = zmawrit(m);
    if (!vals.empty())
        std::memcpy(p, vals.data(), vals.size() * sizeof(double));
}

// Checks every matrix against the model and the store's own invariants.
void check(const Model &model, int step)
{
    ZMACB *zc = zmacb();
    for (int m = 1; m <= kNumbers; ++m) {
        ZMAMAT *e = zmaent(m);
        auto it = model.find(m);
        if (it == model.end()) {
            ASSERT_EQ(e->type, '.') << "step " << step << " matrix " << m;
            continue;
        }
        const Ref &r = it->second;
        ASSERT_EQ(e->type, r.type) << "step " << step << " matrix " << m;
        ASSERT_EQ(e->nrows, r.rows) << "step " << step << " matrix " << m;
        ASSERT_EQ(e->ncols, r.cols) << "step " << step << " matrix " << m;
        ASSERT_EQ(e->lock == 'b', r.bolted) << "step " << step << " matrix " << m;
        if (e->lock == 'l' || e->lock == 'b') {
            ASSERT_NE(e->ptr, nullptr) << "step " << step << " matrix " << m;
        }
        ASSERT_EQ(contents(m), r.v) << "step " << step << " matrix " << m;
    }
    // The memory list holds exactly the matrices with an array, and the
    // accounting matches their space.
    std::vector<int> list = zmatest::memory_list();
    double space = 0;
    int with_array = 0;
    for (int m = -2; m <= zc->mem.matmax; ++m) {
        ZMAMAT *e = zmaent(m);
        if (e->ptr != nullptr) {
            space += e->memspace;
            if (m != 0)
                ++with_array;
        }
    }
    ASSERT_EQ(static_cast<int>(list.size()), with_array) << "step " << step;
    ASSERT_EQ(space, zc->mem.memspace) << "step " << step;
    ASSERT_EQ(zc->mem.depth, 0) << "step " << step;
}

// One random step; the choices depend only on rng and the model, never on
// what the store did, so every configuration runs the same sequence.
void step(std::mt19937 &rng, Model &model, int n)
{
    std::uniform_int_distribution<int> pick(1, kNumbers), op(0, 11);
    int m = pick(rng);
    auto it = model.find(m);
    bool have = it != model.end();
    bool bolted = have && it->second.bolted;
    switch (op(rng)) {
    case 0: case 1: {   // allocate or reallocate, then fill
        Shape s = random_shape(rng);
        std::vector<double> v = random_values(rng, zmanele(s.rows, s.cols, s.type));
        if (bolted)
            return;     // a bolted matrix cannot grow
        ASSERT_EQ(zmaallo(m, s.rows, s.cols, s.type), 0) << n;
        fill(m, v);
        model[m] = Ref{s.rows, s.cols, s.type, v, false};
        break;
    }
    case 2: {           // allocate on disk, then lock and fill
        Shape s = random_shape(rng);
        std::vector<double> v = random_values(rng, zmanele(s.rows, s.cols, s.type));
        if (bolted)
            return;
        zmaalld(m, s.rows, s.cols, s.type);
        ASSERT_EQ(zmaent(m)->ptr, nullptr) << n;
        ASSERT_EQ(zmakey(m, 'l'), 0) << n;
        fill(m, v);
        model[m] = Ref{s.rows, s.cols, s.type, v, false};
        break;
    }
    case 3: {           // lock, fasten or bolt, and read through the pointer
        static const char keys[] = "lfb";
        char key = keys[std::uniform_int_distribution<int>(0, 2)(rng)];
        if (!have)
            return;
        int rc = zmakey(m, key);
        if (rc != 0) {
            ASSERT_EQ(key, 'f') << n;
            ASSERT_EQ(zmaent(m)->lock, 'f') << n;
            return;
        }
        const double *p = zmaread(m);
        const std::vector<double> &v = it->second.v;
        ASSERT_TRUE(std::equal(v.begin(), v.end(), p)) << n;
        if (key == 'b')
            it->second.bolted = true;
        break;
    }
    case 4: {           // change some elements through zmawrit
        if (!have)
            return;
        std::vector<double> fresh = random_values(rng, 3);
        std::vector<int> where(3);
        for (int &w : where)
            w = std::uniform_int_distribution<int>(0, static_cast<int>(it->second.v.size()) - 1)(rng);
        ASSERT_EQ(zmakey(m, 'l'), 0) << n;
        double *p = zmawrit(m);
        for (int i = 0; i < 3; ++i) {
            p[where[static_cast<size_t>(i)]] = fresh[static_cast<size_t>(i)];
            it->second.v[static_cast<size_t>(where[static_cast<size_t>(i)])] = fresh[static_cast<size_t>(i)];
        }
        break;
    }
    case 5:             // release
        zmakey(m, 'r');
        model.erase(m);
        break;
    case 6:             // end of a procedure step
        zmaclea(0);
        break;
    case 7:             // unlock or unbolt
        if (!have)
            return;
        zmakey(m, 'u');
        it->second.bolted = false;
        break;
    case 8:             // unlock unless bolted, or mark
        if (!have)
            return;
        zmakey(m, std::uniform_int_distribution<int>(0, 1)(rng) ? 'p' : 'm');
        break;
    case 9: case 10: {  // an operation placing its result in m
        Shape s = random_shape(rng);
        Shape w = random_shape(rng);
        int count = zmanele(s.rows, s.cols, s.type);
        if (bolted && count > static_cast<int>(it->second.v.size()))
            return;     // might not fit into the bolted output
        std::vector<double> v = random_values(rng, count);
        std::vector<double> scratch = random_values(rng, zmanele(w.rows, w.cols, w.type));
        as_operation([&] {
            int work = zmanum(WORKSTRUCT);
            ASSERT_EQ(zmaallo(work, w.rows, w.cols, w.type), 0);
            fill(work, scratch);
            if (have)
                zmakey(m, 'f');   // an operation fetching its input
            ASSERT_EQ(zmaallo(0, s.rows, s.cols, s.type), 0);
            fill(0, v);
            zmaclea(m);
        });
        model[m] = Ref{s.rows, s.cols, s.type, v, bolted};
        break;
    }
    default: {          // several at once
        int a = pick(rng), b = pick(rng);
        if (model.count(a) && model.count(b)) {
            EXPECT_EQ(zmakeyl('l', 3, a, ZMA_NOARG, b), 0) << n;
        }
        break;
    }
    }
}

// Runs the sequence of one seed under the debug words; returns the final
// contents of every matrix.
Model run(const std::string &words, unsigned seed, int *transfers = nullptr)
{
    auto host = make_host(words);
    Model model;
    EXPECT_EQ(zmatest::with_store(*host, [&] {
        std::mt19937 rng(seed);
        for (int n = 0; n < kSteps; ++n) {
            step(rng, model, n);
            if (::testing::Test::HasFatalFailure())
                return;
            check(model, n);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        zmaclea(0);
        if (transfers)
            *transfers = zmacb()->proc.diskwrites;
    }), -1) << words;
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << words;
    EXPECT_EQ(host::store_state().guard_faults, 0) << words;
    return model;
}

bool same(const Model &a, const Model &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &kv : a) {
        auto it = b.find(kv.first);
        if (it == b.end() || it->second.v != kv.second.v || it->second.type != kv.second.type)
            return false;
    }
    return true;
}

class ZmaModel : public ::testing::TestWithParam<const char *> {};

TEST_P(ZmaModel, RandomSequencesMatchTheReference)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        int transfers = 0;
        Model reference = run("", seed);
        Model under_limit = run(GetParam(), seed, &transfers);
        EXPECT_TRUE(same(reference, under_limit)) << GetParam() << " seed " << seed;
        // The small limits must really have spilled, again and again.
        if (std::string(GetParam()) != "zmalimit=100000") {
            EXPECT_GT(transfers, 30) << GetParam() << " seed " << seed;
        }
    }
}

// zmalimit=2 leaves one double: every matrix is a desperation allocation
// that goes to disk whenever it is unlocked. The table takes about 860
// doubles of the limit, so 1200 leaves room for a few small matrices only.
INSTANTIATE_TEST_SUITE_P(Limits, ZmaModel,
                         ::testing::Values("zmalimit=100000", "zmalimit=3000", "zmalimit=1200",
                                           "zmalimit=1200 zmarecent", "zmalimit=2",
                                           "zmalimit=1500 keepmem", "zmalimit=1500 zmajunkfill",
                                           "zmalimit=1200 zmasentinel=1"));

}  // namespace
