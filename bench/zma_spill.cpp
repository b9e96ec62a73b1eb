// Peak memory of the matrix store under a small memory size.
//
// Runs one step in a host session whose memory size is --memsize bytes:
// allocates --matrices matrices of --rows x --rows doubles (together about
// ten times the memory size by default), fills them, then makes --passes
// passes that lock each matrix, check and change its elements and unlock
// it, so the store spills and reads back all the time. Prints what the
// pools held at most and how many transfers the utility data set saw.
// Measure the process's peak with /usr/bin/time -v:
//
//   /usr/bin/time -v build/bench/bench_zma_spill --memsize 4194304
//
// and compare with a run whose memory size holds everything.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/runtime.h"
#include "host/steps.h"
#include "host/store/store_services.h"
#include "module/com.h"
#include "module/module.h"
#include "zma/zma.h"

namespace {

struct Options {
    int64_t memsize = 4 << 20;
    int matrices = 40;
    int rows = 362;   // 362 x 362 doubles: about 1 MB each
    int passes = 3;
};

struct Run {
    Options opt;
    bool ok = true;
    int transfers = 0;
};

double value_of(int m, long i, int pass)
{
    return m * 1000.0 + static_cast<double>(i % 997) + pass;
}

void body(void *arg)
{
    auto *run = static_cast<Run *>(arg);
    static COM com;
    std::memset(&com, 0, sizeof com);
    host_set_proc_slot(HOST_SLOT_COM, &com);
    const Options &o = run->opt;
    if (zmainit(48, 512, 4096, 2, 90) != 0) {
        run->ok = false;
        return;
    }
    long n = static_cast<long>(o.rows) * o.rows;
    for (int m = 1; m <= o.matrices; ++m) {
        if (m > zmacb()->mem.matmax)
            zmanum(m);   // grows the table beyond the first 48 numbers
        zmaallo(m, o.rows, o.rows, 'r');
        double *p = zmawrit(m);
        for (long i = 0; i < n; ++i)
            p[i] = value_of(m, i, 0);
        zmaclea(0);
    }
    for (int pass = 1; pass <= o.passes; ++pass)
        for (int m = 1; m <= o.matrices; ++m) {
            zmakey(m, 'l');
            double *p = zmawrit(m);
            for (long i = 0; i < n; ++i) {
                if (p[i] != value_of(m, i, pass - 1))
                    run->ok = false;
                p[i] += 1.0;
            }
            zmaclea(0);
        }
    run->transfers = zmacb()->proc.diskwrites;
    zmaend();
}

}  // namespace

int main(int argc, char **argv)
{
    Run run;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        long v = std::strtol(argv[i + 1], nullptr, 10);
        if (a == "--memsize")
            run.opt.memsize = v;
        else if (a == "--matrices")
            run.opt.matrices = static_cast<int>(v);
        else if (a == "--rows")
            run.opt.rows = static_cast<int>(v);
        else if (a == "--passes")
            run.opt.passes = static_cast<int>(v);
    }
    host::Settings settings;
    settings.memsize = run.opt.memsize;
    settings.log_file = "/dev/null";
    host::Session session(settings);
    mcn_main(session.context(), nullptr);
    auto start = std::chrono::steady_clock::now();
    int code = host::run_as_step(session, &body, &run, "", 1, 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double matrix_mb = 8.0 * run.opt.rows * run.opt.rows * run.opt.matrices / 1048576.0;
    std::printf("memsize %.1f MB, matrices %.1f MB, pool peak %.2f MB, transfers %d, "
                "%.2f s, end code %d, contents %s\n",
                run.opt.memsize / 1048576.0, matrix_mb,
                host::store_state().pool_peak / 1048576.0, run.transfers, seconds, code,
                run.ok ? "intact" : "WRONG");
    return run.ok && code == -1 ? 0 : 1;
}
