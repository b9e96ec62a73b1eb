// Test support for the analysis steps (see analysis_support.h).
#include "tests/analysis/analysis_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "module/com.h"
#include "setup/setup.h"
#include "tests/support/module_harness.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

// LAPACK's singular value decomposition, declared in its Fortran calling form: every argument goes
// by pointer and the matrices are column-major; only oracle calls it.
extern "C" void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
                        const int *lda, double *s, double *u, const int *ldu, double *vt,
                        const int *ldvt, double *work, const int *lwork, int *info);

namespace antest {

namespace {

// Points at the Result being filled only while run or inertia_only is active; capture writes
// through it, so the hook is set after it and cleared before it is reset to null.
std::vector<IntTable> *g_tables = nullptr;

// Copies each table the steps hand to dmap_intab_hook: a DF table keeps one row of cells, every
// other kind rows + 1 rows, each DMAP_INCOLS cells wide. Returning 0 lets the step go on.
int capture(const DMAPINTAB *t)
{
    IntTable c;
    c.kind = t->kind;
    c.ndims = t->ndims;
    c.rows = t->rows;
    c.required = t->required;
    c.scale = t->scale;
    c.df = t->df;
    int total = t->kind == DMAP_INTAB_DF ? 1 : t->rows + 1;
    for (int i = 0; i < total; ++i)
        c.cells.emplace_back(t->cells + i * DMAP_INCOLS, t->cells + (i + 1) * DMAP_INCOLS);
    g_tables->push_back(c);
    return 0;
}

// Allocates m as a rows x cols matrix of type 'r' and writes values in order through the pointer
// from zmawrit, so values must be row-major with at least rows * cols entries; a failed allocation
// ends the test through ASSERT_EQ before anything is written.
void put(int m, int rows, int cols, const Dense &values)
{
    ASSERT_EQ(zmaallo(m, rows, cols, 'r'), 0);
    double *p = zmawrit(m);
    for (size_t k = 0; k < values.size(); ++k)
        p[k] = values[k];
    zmaclea(0);
}

// Reads the whole matrix element by element into a row-major Mat; zmaclea closes the access opened
// by zmakey, as the steps require before the next store operation.
Mat get(int m)
{
    Mat out;
    zmagord(m, &out.rows, &out.cols);
    zmakey(m, 'f');
    for (int i = 0; i < out.rows; ++i)
        for (int j = 0; j < out.cols; ++j)
            out.v.push_back(zmaelem(m, i, j));
    zmaclea(0);
    return out;
}

// Blank-fills the 8-byte field, then copies at most 8 characters: longer text is cut and no NUL is
// added.
void code(char *field, const std::string &text)
{
    std::memset(field, ' ', 8);
    std::memcpy(field, text.data(), std::min<size_t>(8, text.size()));
}

// Sets fuzz to 1e-8 and turns printing and inertia printing on for every test, whatever the
// options say.
void set_options(COM *c, const Options &o)
{
    c->fuzz = 1e-8;
    c->ndimens = o.ndimens;
    c->mininert = o.mininert;
    c->best = o.best;
    c->mca = o.mca;
    c->nexpr1 = o.nexpr1;
    c->nsupvars = o.nsupvars;
    c->ncatvars = o.ncatvars;
    c->print = 1;
    c->printinert = 1;
    c->printgreen = o.printgreen;
    c->printbenze = o.printbenze;
    code(c->rowcoor, o.rowcoor);
    code(c->colcoor, o.colcoor);
}

// The base test settings with the option's debug words appended after a blank.
host::Settings settings(const Options &o)
{
    host::Settings s = dmtest::test_settings();
    s.debug_words += " " + o.words;
    return s;
}

}  // namespace

// Runs dmapin, places the table in CONTINGE (and SROWS, SCOLS when present), then calls the output
// steps in their required order; dmapo5 runs only after dmapo4 succeeded, and the later steps only
// when both returned 0.
Result run(const Table &t, const Options &o, double chisq)
{
    Result r;
    dmtest::HostFixture host(settings(o));
    g_tables = &r.tables;
    dmap_intab_hook = capture;
    host.run_step([&] {
        COM *c = dmap_com();
        set_options(c, o);
        ASSERT_EQ(dmapin(), 0);
        c->nrows = t.rows;
        c->ncols = t.cols;
        c->nsuprows = t.nsuprows;
        c->nsupcols = t.nsupcols;
        put(CONTINGE, t.rows, t.cols, t.cells);
        if (t.nsuprows)
            put(SROWS, t.nsuprows, t.cols, t.srows);
        if (t.nsupcols)
            put(SCOLS, t.rows, t.nsupcols, t.scols);
        // n is the grand total of the active cells only; supplementary cells are not counted.
        double n = 0;
        for (double x : t.cells)
            n += x;
        r.rc4 = dmapo4(n);
        if (r.rc4 == 0)
            r.rc5 = dmapo5();
        if (r.rc4 == 0 && r.rc5 == 0) {
            // VALUES is read here and again after dmapo8b, so the two snapshots show what the
            // later steps did to it.
            r.m["VALUES5"] = get(VALUES);
            r.m["VECLEFT5"] = get(VECLEFT);
            r.m["VECRIGHT5"] = get(VECRIGHT);
            dmapo6(chisq, &r.inertia);
            r.m["PCTINERT"] = get(DMAP_PCTINERT);
            dmapo7();
            dmapo8a(n);
            dmapo8b();
            r.m["VALUES"] = get(VALUES);
            r.m["MASSES"] = get(MASSES);
            r.m["ROWCOOR"] = get(NROWCOOR);
            r.m["COLCOOR"] = get(NCOLCOOR);
            if (t.nsuprows)
                r.m["SROWCOOR"] = get(NSROWCOOR);
            if (t.nsupcols)
                r.m["SCOLCOOR"] = get(NSCOLCOOR);
            // Side 0 runs dmapo9 for the rows and side 1 dmapo12 for the columns; PARTIAL, PATTERN
            // and SUMMARYS are read after each call, because the column step leaves its results in
            // the same matrices.
            for (int side = 0; side < 2; ++side) {
                std::string p = side ? "COL" : "ROW";
                if (side)
                    dmapo12(r.inertia);
                else
                    dmapo9(r.inertia);
                r.m[p + "PARTIAL"] = get(PARTIAL);
                r.m[p + "PATTERN"] = get(PATTERN);
                r.m[p + "SUMMARYS"] = get(SUMMARYS);
                if (o.best)
                    r.m[p + "BEST"] = get(BEST);
                if (side ? t.nsupcols : t.nsuprows) {
                    r.m[p + "SPATTERN"] = get(side ? SCPATTERN : SRPATTERN);
                    r.m[p + "SSUMMARYS"] = get(SSUMMARYS);
                }
            }
        }
        r.xexitrc = c->xexitrc;
        zmaend();
    });
    dmap_intab_hook = nullptr;
    g_tables = nullptr;
    r.log = host.log();
    return r;
}

// Tests dmapo6 alone: sv goes into VALUES as a column vector and only the percentages of inertia
// are read back.
Result inertia_only(const Dense &sv, const Options &o, int nrows, int ncols, double chisq)
{
    Result r;
    dmtest::HostFixture host(settings(o));
    g_tables = &r.tables;
    dmap_intab_hook = capture;
    host.run_step([&] {
        COM *c = dmap_com();
        set_options(c, o);
        ASSERT_EQ(dmapin(), 0);
        c->nrows = nrows;
        c->ncols = ncols;
        put(VALUES, static_cast<int>(sv.size()), 1, sv);
        dmapo6(chisq, &r.inertia);
        r.m["PCTINERT"] = get(DMAP_PCTINERT);
        zmaend();
    });
    dmap_intab_hook = nullptr;
    g_tables = nullptr;
    r.log = host.log();
    return r;
}

// An independent correspondence analysis: masses, standardized residuals (p - e) / sqrt(e) and
// chi-square n * sum (p - e)^2 / e; for a 2 x 2 table of ones, n = 4, p = e = 0.25, so every
// residual and chi-square are 0.
Svd oracle(const Table &t)
{
    Svd o;
    int R = t.rows, C = t.cols, k = std::min(R, C);
    for (double x : t.cells)
        o.n += x;
    o.r.assign(R, 0.0);
    o.c.assign(C, 0.0);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            double p = t.cells[i * C + j] / o.n;
            o.r[i] += p;
            o.c[j] += p;
        }
    Dense a(static_cast<size_t>(R) * C);  // column-major for LAPACK
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            double p = t.cells[i * C + j] / o.n;
            double e = o.r[i] * o.c[j];
            a[j * R + i] = (p - e) / std::sqrt(e);
            o.chisq += o.n * (p - e) * (p - e) / e;
        }
    o.sigma.assign(k, 0.0);
    Dense u(static_cast<size_t>(R) * k), vt(static_cast<size_t>(k) * C);
    // lwork = -1 makes the first call a workspace query that leaves the optimal size in wq; the
    // second call does the decomposition.
    int lwork = -1, info = 0;
    double wq = 0;
    dgesvd_("S", "S", &R, &C, a.data(), &R, o.sigma.data(), u.data(), &R, vt.data(), &k, &wq,
            &lwork, &info);
    lwork = static_cast<int>(wq);
    Dense work(static_cast<size_t>(lwork));
    dgesvd_("S", "S", &R, &C, a.data(), &R, o.sigma.data(), u.data(), &R, vt.data(), &k,
            work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    o.u.assign(static_cast<size_t>(R) * k, 0.0);
    o.v.assign(static_cast<size_t>(C) * k, 0.0);
    // u comes back column-major R x k; this stores it row-major.
    for (int i = 0; i < R; ++i)
        for (int q = 0; q < k; ++q)
            o.u[i * k + q] = u[q * R + i];
    // vt is k x C column-major with leading dimension k, so element (q, j) sits at j * k + q; o.v
    // becomes V row-major, C x k.
    for (int j = 0; j < C; ++j)
        for (int q = 0; q < k; ++q)
            o.v[j * k + q] = vt[j * k + q];
    return o;
}

}  // namespace antest
