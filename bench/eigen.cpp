// The symmetric eigen solver with all vectors against LAPACK dsyevr, for
// n = 200, 800 and 2000 on the same random symmetric matrix. Each side's
// time includes only the solve (packing and copying are outside the timed
// region). The ratios solver / dsyevr are reported as counters on the
// solver's rows once both have run for the same n: by wall-clock time and
// by process CPU time (the latter is steadier on a shared machine). Run
// with OPENBLAS_NUM_THREADS=1 for a one-core comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <random>
#include <vector>

#include "zma/eigen_core.h"

extern "C" void dsyevr_(const char *jobz, const char *range, const char *uplo, const int *n,
                        double *a, const int *lda, const double *vl, const double *vu,
                        const int *il, const int *iu, const double *abstol, int *m, double *w,
                        double *z, const int *ldz, int *isuppz, double *work, const int *lwork,
                        int *iwork, const int *liwork, int *info);

namespace {

std::vector<double> random_full(int n)
{
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a((size_t)n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            a[(size_t)i + (size_t)j * n] = a[(size_t)j + (size_t)i * n] = u(rng);
    return a;
}

struct Seconds {
    double wall = 0.0, cpu = 0.0;
};
std::map<int, Seconds> lapack_seconds;

double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

void BM_dsyevr(benchmark::State &state)
{
    int n = (int)state.range(0);
    std::vector<double> full = random_full(n), a(full.size()), w(n), z((size_t)n * n);
    std::vector<int> isuppz(2 * n);
    int m = 0, info = 0, il = 1, iu = n, lwork = -1, liwork = -1, iwq = 0;
    double vl = 0, vu = 0, abstol = 0, wq = 0;
    dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(),
            &n, isuppz.data(), &wq, &lwork, &iwq, &liwork, &info);
    lwork = (int)wq;
    liwork = iwq;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    double total = 0.0, cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        a = full;
        state.ResumeTiming();
        double c0 = cpu_now();
        auto t0 = std::chrono::steady_clock::now();
        dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(),
                z.data(), &n, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpu_now() - c0;
        benchmark::DoNotOptimize(z.data());
    }
    lapack_seconds[n] = {total / (double)state.iterations(), cpu / (double)state.iterations()};
}

void BM_zma_eigsym(benchmark::State &state)
{
    int n = (int)state.range(0);
    std::vector<double> full = random_full(n), packed, a, vals(n), z((size_t)n * n),
        work(ZMAEIG_WORK(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            packed.push_back(full[(size_t)i + (size_t)j * n]);
    int kept = 0;
    unsigned fp = 0;
    double total = 0.0, cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        a = packed;
        state.ResumeTiming();
        double c0 = cpu_now();
        auto t0 = std::chrono::steady_clock::now();
        zma_eigsym(n, a.data(), -1, "", 0.0, vals.data(), z.data(), work.data(), &kept, &fp);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpu_now() - c0;
        benchmark::DoNotOptimize(z.data());
    }
    double iters = (double)state.iterations();
    if (lapack_seconds.count(n)) {
        state.counters["wall_ratio"] = total / iters / lapack_seconds[n].wall;
        state.counters["cpu_ratio"] = cpu / iters / lapack_seconds[n].cpu;
    }
}

}  // namespace

BENCHMARK(BM_dsyevr)->Arg(200)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zma_eigsym)->Arg(200)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
