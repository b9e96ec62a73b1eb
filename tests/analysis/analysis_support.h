// Test support for the analysis steps: runs the decomposition, inertia,
// coordinate and statistics steps on a table written straight into the
// store, keeping copies of every result matrix; and an independent oracle
// (the standardized residual matrix and LAPACK's dgesvd) to check them.
#ifndef DUALMAP_TESTS_ANALYSIS_SUPPORT_H
#define DUALMAP_TESTS_ANALYSIS_SUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace antest {

using Dense = std::vector<double>;  // row-major

struct Table {
    int rows = 0, cols = 0;
    Dense cells;
    int nsuprows = 0, nsupcols = 0;
    Dense srows;   // nsuprows x cols
    Dense scols;   // rows x nsupcols
};

struct Options {
    int ndimens = 2;
    std::string rowcoor = "DAD", colcoor = "DBD";  // as COM holds them (" AD" for AD)
    double mininert = 0.8;
    bool best = true;
    bool mca = false;
    int nexpr1 = 0, nsupvars = 0, ncatvars = 0;
    bool printgreen = false, printbenze = false;
    std::string words;  // extra debug words (e.g. "zmalimit=2")
};

struct Mat {
    int rows = 0, cols = 0;
    Dense v;
    double at(int i, int j) const { return v[static_cast<size_t>(i) * cols + j]; }
};

struct IntTable {
    int kind = 0, ndims = 0, rows = 0, required = 0, scale = 0, df = 0;
    std::vector<Dense> cells;  // rows + 1 rows of DMAP_INCOLS
};

struct Result {
    int rc4 = -1, rc5 = -1;
    double inertia = 0;
    std::map<std::string, Mat> m;  // "VALUES", "ROWCOOR", "ROWPARTIAL", ...
    std::vector<IntTable> tables;
    long xexitrc = 0;
    std::string log;
};

// Runs dmapo4 .. dmapo12 on t; chisq is handed to dmapo6.
Result run(const Table &t, const Options &o, double chisq);

// dmapo6 alone on the given singular values (VALUES), with printing on.
Result inertia_only(const Dense &sv, const Options &o, int nrows, int ncols, double chisq);

// ---- oracle -----------------------------------------------------------------

struct Svd {
    Dense r, c;        // masses
    Dense sigma;       // min(rows, cols) singular values, descending
    Dense u, v;        // rows x min and cols x min, row-major
    double n = 0;
    double chisq = 0;  // Pearson's statistic
};

// S = D_r^-1/2 (P - r c') D_c^-1/2 and its SVD by LAPACK dgesvd.
Svd oracle(const Table &t);

}  // namespace antest

#endif
