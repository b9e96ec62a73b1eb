// Shared pieces of the product, eigen and printer tests: store sessions in
// the configurations every operation must agree across (fast paths, the
// general paths, everything on the scratch file), matrices made from dense
// values, dense references computed here independently, and LAPACK's
// dsyevr as the reference solver.
#ifndef DUALMAP_TESTS_OPS_PRODUCTS_FIXTURE_H
#define DUALMAP_TESTS_OPS_PRODUCTS_FIXTURE_H

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/module_harness.h"
#include "tests/support/store_fixture.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace prodtest {

using Dense = std::vector<double>;  // row-major

using storetest::configurations;
using storetest::with_store;

// A host session with the given debug words (errors tolerated so that
// diagnostics can be checked) and system options.
std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words,
                                               const std::map<std::string, std::string> &options = {});

// Makes m (rows x cols of type) holding the dense values as far as the
// type stores them; m is left unlocked so it may be spilled.
void make(int m, int rows, int cols, char type, const Dense &values);

// The dense values of m as the element routines read them.
Dense dense(int m);

// A dense rows x cols matrix that a matrix of type can hold exactly
// (symmetric for s, banded-constant for b, triangular for l and u,
// diagonal for d) with random entries in [-1, 1].
Dense random_for(char type, int rows, int cols, std::mt19937_64 &rng);

// The plain product of dense a (m x k) and b (k x n).
Dense product(const Dense &a, const Dense &b, int m, int k, int n);

// The largest absolute difference of two equally long vectors.
double max_diff(const Dense &a, const Dense &b);

// LAPACK dsyevr on the dense symmetric a: eigenvalues descending and the
// vectors (column-major, same order).
void lapack(const Dense &a, int n, std::vector<double> &vals, std::vector<double> &vecs);

}  // namespace prodtest

#endif
