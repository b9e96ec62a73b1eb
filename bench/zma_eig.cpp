// zmaeig on a store matrix with all eigenvectors against LAPACK dsyevr and
// against the array-level core (zma_eigsym) on the same random symmetric
// matrix, for n = 200, 800 and 2000 (change with --sizes a,b,c). zmaeig
// works in place on a type-s input that is refilled before each run
// (refilling is not timed); dsyevr gets a fresh copy of the full matrix
// likewise. Each time is the best of a few runs; one line per size with
// the ratios zmaeig / dsyevr and zmaeig / core. Run with
// OPENBLAS_NUM_THREADS=1 for a one-core comparison:
//
//   OPENBLAS_NUM_THREADS=1 build/bench/bench_zma_eig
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
#include "zma/eigen_core.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

// Times one symmetric eigen solve three ways for each requested order: the store's zmaeig, LAPACK
// dsyevr, and the array-level zma_eigsym. main sets up a host session and runs body as one step,
// and body must register a zeroed COM block and succeed in zmainit before any store call. For each
// order, one random matrix is built twice: as a full column-major array for dsyevr and as a packed
// lower triangle for the store and the core. Every input is refilled outside the timed region, and
// only the fastest run of each side is kept.
extern "C" void dsyevr_(const char *jobz, const char *range, const char *uplo, const int *n,
                        double *a, const int *lda, const double *vl, const double *vu,
                        const int *il, const int *iu, const double *abstol, int *m, double *w,
                        double *z, const int *ldz, int *isuppz, double *work, const int *lwork,
                        int *iwork, const int *liwork, int *info);

namespace {

// Seconds on the steady clock from an arbitrary epoch; only differences between two calls mean
// anything.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Sizes {
    std::vector<int> n = {200, 800, 2000};
};

void body(void *arg)
{
    const Sizes &sizes = *static_cast<Sizes *>(arg);
    // Zeroed again on each call and placed in the process slot before zmainit runs.
    static COM com;
    std::memset(&com, 0, sizeof com);
    host_set_proc_slot(HOST_SLOT_COM, &com);
    // On failure nothing is printed, and main's exit status depends only on what run_as_step
    // returns.
    if (zmainit(48, 512, 4096, 2, 90) != 0)
        return;
    std::printf("%6s %10s %10s %10s %14s %12s\n", "n", "zmaeig s", "dsyevr s", "core s",
                "zmaeig/dsyevr", "zmaeig/core");
    for (int n : sizes.n) {
        int reps = n <= 800 ? 3 : 2;
        // Reseeded for every size, so each order starts from the same random stream.
        std::mt19937_64 rng(2024);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> full((size_t)n * n), packed;
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                full[(size_t)i + (size_t)j * n] = full[(size_t)j + (size_t)i * n] = u(rng);
        // Lower triangle row by row: for n = 3 the order is (0,0), (1,0), (1,1), (2,0), (2,1),
        // (2,2), six values, which is n(n+1)/2.
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                packed.push_back(full[(size_t)i * n + j]);

        double t_store = 1e300, t_lapack = 1e300, t_core = 1e300;
        for (int r = 0; r < reps; r++) {
            // Reallocated and refilled on every repetition because zmaeig overwrites its input.
            zmaallo(1, n, n, 's');
            std::memcpy(zmawrit(1), packed.data(), packed.size() * sizeof(double));
            zmaclea(0);
            double t = now();
            zmaeig(2, 3, 1, -1, "");
            t = now() - t;
            t_store = t < t_store ? t : t_store;
        }
        {
            std::vector<double> a(full), w(n), z((size_t)n * n);
            std::vector<int> isuppz(2 * (size_t)n);
            int m = 0, info = 0, il = 1, iu = n, lwork = -1, liwork = -1, iwq = 0;
            double vl = 0, vu = 0, abstol = 0, wq = 0;
            // Workspace query: with lwork and liwork set to -1, dsyevr returns the sizes it needs
            // in wq and iwq.
            dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(),
                    z.data(), &n, isuppz.data(), &wq, &lwork, &iwq, &liwork, &info);
            lwork = (int)wq;
            liwork = iwq;
            std::vector<double> work(lwork);
            std::vector<int> iwork(liwork);
            for (int r = 0; r < reps; r++) {
                // dsyevr destroys a, so it gets a fresh copy before each timed call.
                a = full;
                double t = now();
                dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(),
                        z.data(), &n, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork,
                        &info);
                t = now() - t;
                t_lapack = t < t_lapack ? t : t_lapack;
            }
        }
        {
            std::vector<double> a, vals(n), z((size_t)n * n), work(ZMAEIG_WORK(n));
            for (int r = 0; r < reps; r++) {
                a = packed;
                int kept = 0;
                unsigned fp = 0;
                double t = now();
                zma_eigsym(n, a.data(), -1, "", 0.0, vals.data(), z.data(), work.data(), &kept, &fp);
                t = now() - t;
                t_core = t < t_core ? t : t_core;
            }
        }
        // A ratio above 1 means zmaeig took longer than the other side.
        std::printf("%6d %10.4f %10.4f %10.4f %14.2f %12.2f\n", n, t_store, t_lapack, t_core,
                    t_store / t_lapack, t_store / t_core);
        for (int m = 1; m <= 3; ++m)
            zmakey(m, 'r');
        zmaclea(0);
    }
    zmaend();
}

}  // namespace

int main(int argc, char **argv)
{
    Sizes sizes;
    // Arguments are read in pairs; any other flag is skipped together with its value, and a lone
    // last argument is ignored.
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
    // Exit status is 0 only when run_as_step returns -1.
    int code = host::run_as_step(session, &body, &sizes, "", 1, 1);
    return code == -1 ? 0 : 1;
}
