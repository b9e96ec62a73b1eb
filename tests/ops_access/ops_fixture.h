// Shared pieces of the matrix operation tests: store sessions in the
// configurations every operation must agree across (fast paths, the
// general paths, everything on the scratch file), and helpers to make
// matrices from dense values and read them back densely.
#ifndef DUALMAP_TESTS_OPS_ACCESS_FIXTURE_H
#define DUALMAP_TESTS_OPS_ACCESS_FIXTURE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/module_harness.h"
#include "tests/support/store_fixture.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace opstest {

using storetest::configurations;
using storetest::with_store;

// A host session with the given debug words (DUALMAP_DEBUG_WORDS is added
// by the session as in every test).
std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words);

// Makes m (procedure code) rows x cols of type holding the dense values
// (row-major, rows*cols of them) as far as the type stores them; m is left
// unlocked, so it may be spilled.
void make(int m, int rows, int cols, char type, const std::vector<double> &dense);

// Makes m with element array position p holding first + p.
void make_seq(int m, int rows, int cols, char type, double first);

// The dense (row-major) values of m as zmaelem reads them.
std::vector<double> dense(int m);

// Dense values f(i, j) = 10 i + j + 1 of a rows x cols matrix.
std::vector<double> grid(int rows, int cols);

// The bytes of width doubles from row: the key by which the level coding
// tells rows apart and sorts them.
using Bytes = std::vector<unsigned char>;
Bytes bytes_of(const double *row, int width);

}  // namespace opstest

#endif
