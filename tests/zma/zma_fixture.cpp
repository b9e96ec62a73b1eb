// Shared pieces of the matrix store tests (see zma_fixture.h).
#include "tests/zma/zma_fixture.h"

#include <gtest/gtest.h>

#include "module/com.h"

namespace zmatest {

// Packs the three arguments into storetest::HostOptions and leaves the session setup to
// storetest::make_host.
std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words, int64_t memsize,
                                               bool exact_words)
{
    storetest::HostOptions o;
    o.words = words;
    o.memsize = memsize;
    o.exact_words = exact_words;
    return storetest::make_host(o);
}

void as_operation(const std::function<void()> &body)
{
    // The push before and the pop after bracket body, so body runs at store depth 1.
    zma_push();
    body();
    zma_pop();
}

void alloc_filled(int m, int rows, int cols, char type, double base)
{
    // On failure ASSERT_EQ returns from this function at once, leaving the matrix unfilled.
    ASSERT_EQ(zmaallo(m, rows, cols, type), 0);
    double *p = zmawrit(m);
    // Fills zmanele(rows, cols, type) elements in order: with base 10, element 0 is 10, element 1
    // is 11, and so on.
    int n = zmanele(rows, cols, type);
    for (int i = 0; i < n; ++i)
        p[i] = base + i;
}

std::vector<double> contents(int m)
{
    ZMAMAT *e = zmaent(m);
    int n = zmanele(e->nrows, e->ncols, e->type);
    std::vector<double> out(static_cast<size_t>(n));
    e = zmaent(m);
    // An empty matrix gives an empty vector without looking at memory or disk.
    if (n == 0)
        return out;
    if (e->ptr != nullptr) {
        out.assign(e->ptr, e->ptr + n);
    } else if (e->diskidx != 0.0) {
        // Seeks to the matrix's disk area and reads 8 bytes per element, one double each.
        EXPECT_EQ(host_util_seek(zmacb()->mem.util, e->diskidx), 0);
        EXPECT_EQ(host_util_read(zmacb()->mem.util, out.data(), 8L * n), 0);
    } else {
        ADD_FAILURE() << "matrix " << m << " has neither memory nor a disk area";
    }
    return out;
}

std::vector<int> memory_list()
{
    std::vector<int> out;
    int k = zmaent(0)->memnext;
    // The list starts at entry 0's memnext and ends at 0; the 10000 cap stops a cyclic list from
    // looping forever.
    while (k != 0 && out.size() < 10000) {
        out.push_back(k);
        k = zmaent(k)->memnext;
    }
    return out;
}

}  // namespace zmatest
