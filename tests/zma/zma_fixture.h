// Shared pieces of the matrix store tests: a host session with chosen debug
// words and memory size, a way to run a body with the store started, and
// small helpers to fill and inspect matrices.
#ifndef DUALMAP_TESTS_ZMA_FIXTURE_H
#define DUALMAP_TESTS_ZMA_FIXTURE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/store/store_services.h"
#include "tests/support/module_harness.h"
#include "tests/support/store_fixture.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

namespace zmatest {

using storetest::count_of;
using storetest::kMatmax;
using storetest::with_store;

// A host session whose debug word list and memory size are given. The
// session adds the words of DUALMAP_DEBUG_WORDS (the stress configuration)
// unless exact_words is set, for the tests of the debug words themselves.
std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words, int64_t memsize = 0,
                                               bool exact_words = false);

// Runs body inside an outermost store operation (depth 1), as an operation
// of the matrix library would.
void as_operation(const std::function<void()> &body);

// Allocates m (procedure code) and fills element p with base + p.
void alloc_filled(int m, int rows, int cols, char type, double base);

// The elements of m as the store holds them now: from memory when it has
// an array, else from its area of the utility data set. Does not move it.
std::vector<double> contents(int m);

// The numbers on the memory list, oldest first.
std::vector<int> memory_list();

}  // namespace zmatest

#endif
