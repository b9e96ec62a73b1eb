// Matrix products on the store against a plain triple loop and BLAS:
// zmamult r = r x r against dgemm, and zmaxpx of a row-major X against
// dsyrk, for square operands of order n = 200, 500 and 1000 (change with
// --sizes a,b,c). Each time is the best of a few runs of the whole call
// (the store's allocation of the result included, making the operands
// not). Prints one line per size with the ratios store / loop and store /
// BLAS. Run with OPENBLAS_NUM_THREADS=1 for a one-core comparison:
//
//   OPENBLAS_NUM_THREADS=1 build/bench/bench_products
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/runtime.h"
#include "host/steps.h"
#include "module/com.h"
#include "module/module.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

extern "C" void dgemm_(const char *ta, const char *tb, const int *m, const int *n, const int *k,
                       const double *alpha, const double *a, const int *lda, const double *b,
                       const int *ldb, const double *beta, double *c, const int *ldc);
extern "C" void dsyrk_(const char *uplo, const char *trans, const int *n, const int *k,
                       const double *alpha, const double *a, const int *lda, const double *beta,
                       double *c, const int *ldc);

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best of reps timings of f.
template <class F> double best_of(int reps, F f)
{
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        double t = now();
        f();
        t = now() - t;
        best = t < best ? t : best;
    }
    return best;
}

struct Sizes {
    std::vector<int> n = {200, 500, 1000};
};

void fill(int m, int rows, int cols, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    zmaallo(m, rows, cols, 'r');
    double *p = zmawrit(m);
    for (long k = 0; k < (long)rows * cols; ++k)
        p[k] = u(rng);
    zmaclea(0);
}

void body(void *arg)
{
    const Sizes &sizes = *static_cast<Sizes *>(arg);
    static COM com;
    std::memset(&com, 0, sizeof com);
    host_set_proc_slot(HOST_SLOT_COM, &com);
    if (zmainit(48, 512, 4096, 2, 90) != 0)
        return;
    std::mt19937_64 rng(7);
    std::printf("%6s  %-8s %10s %10s %10s %10s %10s\n", "n", "op", "store s", "loop s", "blas s",
                "store/loop", "store/blas");
    for (int n : sizes.n) {
        int reps = n <= 500 ? 3 : 1;
        fill(1, n, n, rng);
        fill(2, n, n, rng);
        std::vector<double> a((size_t)n * n), b((size_t)n * n), c((size_t)n * n);
        zmakeyl('l', 2, 1, 2);
        std::memcpy(a.data(), zmaread(1), a.size() * sizeof(double));
        std::memcpy(b.data(), zmaread(2), b.size() * sizeof(double));
        zmaclea(0);

        /* zmamult r = r x r */
        double ts = best_of(reps, [&] { zmamult(3, 'r', 1, 2); });
        double tl = best_of(1, [&] {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    double s = 0.0;
                    for (int k = 0; k < n; ++k)
                        s += a[(size_t)i * n + k] * b[(size_t)k * n + j];
                    c[(size_t)i * n + j] = s;
                }
        });
        double one = 1.0, zero = 0.0;
        // row-major C = A B is column-major C' = B' A'
        double tb = best_of(reps, [&] {
            dgemm_("N", "N", &n, &n, &n, &one, b.data(), &n, a.data(), &n, &zero, c.data(), &n);
        });
        std::printf("%6d  %-8s %10.4f %10.4f %10.4f %10.2f %10.2f\n", n, "zmamult", ts, tl, tb,
                    ts / tl, ts / tb);

        /* zmaxpx of a row-major X */
        ts = best_of(reps, [&] { zmaxpx(4, 1, 0); });
        tl = best_of(1, [&] {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j) {
                    double s = 0.0;
                    for (int k = 0; k < n; ++k)
                        s += a[(size_t)k * n + i] * a[(size_t)k * n + j];
                    c[(size_t)i * n + j] = s;
                }
        });
        // row-major X is column-major X': X'X = (X')(X')' -> dsyrk "N"
        tb = best_of(reps, [&] {
            dsyrk_("L", "N", &n, &n, &one, a.data(), &n, &zero, c.data(), &n);
        });
        std::printf("%6d  %-8s %10.4f %10.4f %10.4f %10.2f %10.2f\n", n, "zmaxpx", ts, tl, tb,
                    ts / tl, ts / tb);
        for (int m = 1; m <= 4; ++m)
            zmakey(m, 'r');
        zmaclea(0);
    }
    zmaend();
}

}  // namespace

int main(int argc, char **argv)
{
    Sizes sizes;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--sizes") {
            sizes.n.clear();
            for (char *p = argv[i + 1]; *p;) {
                sizes.n.push_back((int)std::strtol(p, &p, 10));
                if (*p == ',')
                    ++p;
            }
        }
    host::Settings settings;
    settings.log_file = "/dev/null";
    host::Session session(settings);
    mcn_main(session.context(), nullptr);
    int code = host::run_as_step(session, &body, &sizes, "", 1, 1);
    return code == -1 ? 0 : 1;
}
