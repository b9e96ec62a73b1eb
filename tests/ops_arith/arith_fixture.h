// Shared pieces of the arithmetic tests: a host session with chosen debug
// words, a body run with the store started, matrices made from their
// logical elements and read back, and value comparison that treats two
// missing values as equal.
#ifndef DUALMAP_TESTS_OPS_ARITH_FIXTURE_H
#define DUALMAP_TESTS_OPS_ARITH_FIXTURE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/module_harness.h"
#include "tests/support/store_fixture.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace arith {

// The debug word sets every numeric case runs under: the fast paths, the
// general paths, and everything on the utility data set.
extern const char *const kConfigs[3];

// A host session with the given debug words (DUALMAP_DEBUG_WORDS is added
// by the session, as in CI's stress run).
std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words);

using storetest::count_of;
using storetest::with_store;

// The host missing value (the one the host context carries), and a special missing value with code c in the
// low payload byte (as the host writes .A to .Z).
double miss();
double miss_code(char c);

// Makes m (rows x cols, type) from its logical elements, row by row: the
// elements the type stores are set, the others are ignored. The matrix is
// in memory when the store has room, else on the utility data set; it is
// left unlocked.
void put(int m, int rows, int cols, char type, const std::vector<double> &logical);
// Makes m from its stored elements in storage order.
void put_stored(int m, int rows, int cols, char type, const std::vector<double> &stored);

// The logical elements of m, row by row, and its stored elements.
std::vector<double> logical(int m);
std::vector<double> stored(int m);

// Whether m has its elements in memory.
bool in_memory(int m);

// Equal values, or both missing; finite values may differ by rel * |want|.
bool same_value(double got, double want, double rel = 0.0);
// Compares two element lists; returns an empty text or a description of
// the first difference.
std::string diff(const std::vector<double> &got, const std::vector<double> &want,
                 double rel = 0.0);

// Whether the session adds the stress words (DUALMAP_DEBUG_WORDS set).
bool stress_words();

}  // namespace arith

#endif
