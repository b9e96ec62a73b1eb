// zmacats on 1,000,000 rows of 2 words, against the textbook method for the
// same result: a diminishing-increment insertion sort (increments 1, 4, 13,
// ...) of the row numbers, comparing whole rows as bytes, that drops
// duplicates as it meets them. Two inputs: category codes with 1,000
// distinct rows (the usual case: cases of a table) and random doubles
// where every row is distinct (the worst case for the distinct sort).
// Each zmacats result is checked against the reference before the time is
// printed. Times are process CPU seconds.
//
//   build/bench/bench_cats [--rows N]
#include <ctime>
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

namespace {

struct Run {
    int rows = 1000000;
    bool ok = true;
};

// Process CPU seconds: steadier than wall time on a shared machine.
double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The reference: shell sort of row numbers with duplicates marked -1.
// OUT numbers[r]: the category number of row r. Returns the distinct count.
int reference(const double *a, int rows, std::vector<int> &list, std::vector<double> &numbers)
{
    auto cmp = [&](int x, int y) { return std::memcmp(a + 2L * x, a + 2L * y, 16); };
    list.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        list[static_cast<size_t>(r)] = r;
    int distinct = rows, h = 1;
    while (3 * h + 1 <= rows)
        h = 3 * h + 1;
    for (; h >= 1; h /= 3)
        for (int p = h; p < rows; ++p) {
            int v = list[static_cast<size_t>(p)], q = p;
            if (v < 0)
                continue;
            while (q >= h) {
                int below = list[static_cast<size_t>(q - h)];
                int c = below < 0 ? 1 : cmp(below, v);
                if (c == 0) {
                    v = -1;
                    --distinct;
                    break;
                }
                if (c < 0)
                    break;
                list[static_cast<size_t>(q)] = below;
                q -= h;
            }
            list[static_cast<size_t>(q)] = v;
        }
    // Category numbers: binary search of each row among the sorted rows.
    std::vector<int> sorted;
    for (int v : list)
        if (v >= 0)
            sorted.push_back(v);
    numbers.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        int lo = 0, hi = static_cast<int>(sorted.size()) - 1;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (cmp(sorted[static_cast<size_t>(mid)], r) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        numbers[static_cast<size_t>(r)] = lo;
    }
    return distinct;
}

void one_case(Run *run, const char *label, const std::vector<double> &data)
{
    int rows = run->rows;
    zmaallo(1, rows, 2, 'r');
    std::memcpy(zmawrit(1), data.data(), data.size() * sizeof(double));
    zmaclea(0);

    double t0 = cpu_now();
    zmacats(2, 3, 1, -1);
    double fast = cpu_now() - t0;

    std::vector<int> list;
    std::vector<double> want;
    t0 = cpu_now();
    int distinct = reference(data.data(), rows, list, want);
    double slow = cpu_now() - t0;

    zmakeyl('l', 2, 2, 3);
    bool same = zmaent(2)->nrows == distinct &&
                std::memcmp(zmaread(3), want.data(), want.size() * sizeof(double)) == 0;
    zmaclea(0);
    run->ok = run->ok && same;
    std::printf("%-28s rows %d distinct %7d: zmacats %.3f s, shell sort %.3f s, ratio %.1f, %s\n",
                label, rows, distinct, fast, slow, slow / fast, same ? "same result" : "DIFFERENT");
}

void body(void *arg)
{
    auto *run = static_cast<Run *>(arg);
    static COM com;
    std::memset(&com, 0, sizeof com);
    host_set_proc_slot(HOST_SLOT_COM, &com);
    if (zmainit(48, 512, 4096, 2, 90) != 0) {
        run->ok = false;
        return;
    }
    std::mt19937_64 rng(7);
    std::vector<double> codes(2UL * run->rows), random(2UL * run->rows);
    for (size_t k = 0; k < codes.size(); k += 2) {
        codes[k] = static_cast<double>(rng() % 50);
        codes[k + 1] = static_cast<double>(rng() % 20);
    }
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    for (double &x : random)
        x = u(rng);
    one_case(run, "category codes (1,000)", codes);
    one_case(run, "random doubles (all distinct)", random);
    zmaend();
}

}  // namespace

int main(int argc, char **argv)
{
    Run run;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--rows")
            run.rows = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    host::Settings settings;
    settings.log_file = "/dev/null";
    host::Session session(settings);
    mcn_main(session.context(), nullptr);
    int code = host::run_as_step(session, &body, &run, "", 1, 1);
    return run.ok && code == -1 ? 0 : 1;
}
