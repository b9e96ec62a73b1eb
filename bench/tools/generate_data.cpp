// Deterministic data for the whole-process benchmarks (bench/run.sh).
//
//   generate_data mca  CASES FILE   CASES x 10 categorical variables v0..v9 of
//                                   3..12 levels ("a1".."l12"), one latent
//                                   trait behind all of them
//   generate_data wide CASES FILE   CASES x 100 categorical variables w0..w99
//                                   of 2..8 levels, one latent trait
//   generate_data pair CASES FILE   CASES x 2 variables r (300 levels) and
//                                   c (200 levels), associated
//   generate_data freq ROWS COLS FILE
//                                   a ROWS x COLS table of Poisson counts of a
//                                   rank-3 model, with an ID column
//   generate_data by CASES FILE     CASES records of a BY variable g (50
//                                   groups, 1..50) and r (20 levels), c (10
//                                   levels) associated within each group, in
//                                   random order of g
//   generate_data by-sorted CASES FILE
//                                   the same records sorted stably by g
//
// The random numbers come from our own generator (splitmix64) so the files
// are the same on every machine and library version.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Random {
    uint64_t state;

    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform on (0, 1).
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0; }
    double normal()
    {
        const double u = uniform(), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    // Poisson by inversion for small means, a rounded normal for large ones.
    long poisson(double mean)
    {
        if (mean > 30) {
            const double x = std::floor(mean + std::sqrt(mean) * normal() + 0.5);
            return x < 0 ? 0 : static_cast<long>(x);
        }
        const double limit = std::exp(-mean);
        long k = 0;
        double p = uniform();
        while (p > limit) {
            p *= uniform();
            ++k;
        }
        return k;
    }
};

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// A level of `levels` from a latent value: the normal quantiles cut the
// line into equally likely classes.
int level_of(double latent, int levels)
{
    const int k = static_cast<int>(normal_cdf(latent) * levels);
    return k < levels ? k : levels - 1;
}

FILE *open_out(const char *path)
{
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        std::exit(1);
    }
    return f;
}

void mca(long cases, const char *path)
{
    constexpr int vars = 10;
    Random rng{20261215};
    FILE *f = open_out(path);
    for (int j = 0; j < vars; ++j)
        std::fprintf(f, "%sv%d", j ? "," : "", j);
    std::fputc('\n', f);
    for (long i = 0; i < cases; ++i) {
        const double trait = rng.normal();
        for (int j = 0; j < vars; ++j) {
            const int levels = 3 + j;
            const double loading = 0.4 + 0.05 * j;
            const double latent = loading * trait + std::sqrt(1 - loading * loading) * rng.normal();
            std::fprintf(f, "%s%c%d", j ? "," : "", 'a' + j, level_of(latent, levels) + 1);
        }
        std::fputc('\n', f);
    }
    std::fclose(f);
}

void wide(long cases, const char *path)
{
    constexpr int vars = 100;
    Random rng{20261218};
    FILE *f = open_out(path);
    for (int j = 0; j < vars; ++j)
        std::fprintf(f, "%sw%d", j ? "," : "", j);
    std::fputc('\n', f);
    for (long i = 0; i < cases; ++i) {
        const double trait = rng.normal();
        for (int j = 0; j < vars; ++j) {
            const int levels = 2 + j % 7;
            const double loading = 0.3 + 0.005 * j;
            const double latent = loading * trait + std::sqrt(1 - loading * loading) * rng.normal();
            std::fprintf(f, "%s%c%d", j ? "," : "", 'a' + j % 26, level_of(latent, levels) + 1);
        }
        std::fputc('\n', f);
    }
    std::fclose(f);
}

void pair(long cases, const char *path)
{
    Random rng{20261216};
    FILE *f = open_out(path);
    std::fputs("r,c\n", f);
    for (long i = 0; i < cases; ++i) {
        const double trait = rng.normal();
        const int r = level_of(0.6 * trait + 0.8 * rng.normal(), 300);
        const int c = level_of(0.6 * trait + 0.8 * rng.normal(), 200);
        std::fprintf(f, "r%d,c%d\n", r + 1, c + 1);
    }
    std::fclose(f);
}

// Counts with mean 5 x r_i c_j (1 + sum_k s_k a_ik b_jk) x rows x cols /
// (rows x cols): three smooth orthogonal-ish profiles per side.
void freq(int rows, int cols, const char *path)
{
    Random rng{20261217};
    FILE *f = open_out(path);
    std::fputs("id", f);
    for (int j = 0; j < cols; ++j)
        std::fprintf(f, ",c%d", j + 1);
    std::fputc('\n', f);
    const double strength[3] = {0.5, 0.3, 0.15};
    for (int i = 0; i < rows; ++i) {
        const double x = (i + 0.5) / rows;
        const double rowmass = 0.5 + x;
        std::fprintf(f, "r%d", i + 1);
        for (int j = 0; j < cols; ++j) {
            const double y = (j + 0.5) / cols;
            const double colmass = 1.5 - y;
            double shape = 1;
            for (int k = 0; k < 3; ++k)
                shape += strength[k] * std::cos(3.141592653589793 * (k + 1) * x) *
                         std::cos(3.141592653589793 * (k + 1) * y);
            std::fprintf(f, ",%ld", rng.poisson(5 * rowmass * colmass * shape));
        }
        std::fputc('\n', f);
    }
    std::fclose(f);
}

// The records of `by`: g's of every record first, then r and c from a
// trait whose strength differs from group to group.
void by_groups(long cases, bool sorted, const char *path)
{
    constexpr int groups = 50;
    Random rng{20261218};
    std::vector<unsigned char> g(static_cast<size_t>(cases)), r(g.size()), c(g.size());
    for (size_t i = 0; i < g.size(); ++i) {
        g[i] = static_cast<unsigned char>(rng.next() % groups);
        const double strength = 0.2 + 0.6 * g[i] / (groups - 1);
        const double trait = rng.normal(), rest = std::sqrt(1 - strength * strength);
        r[i] = static_cast<unsigned char>(level_of(strength * trait + rest * rng.normal(), 20));
        c[i] = static_cast<unsigned char>(level_of(strength * trait + rest * rng.normal(), 10));
    }
    FILE *f = open_out(path);
    std::fputs("g,r,c\n", f);
    for (int k = 0; k < (sorted ? groups : 1); ++k) {
        for (size_t i = 0; i < g.size(); ++i) {
            if (!sorted || g[i] == k)
                std::fprintf(f, "%d,r%d,c%d\n", g[i] + 1, r[i] + 1, c[i] + 1);
        }
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "mca") == 0) {
        mca(std::atol(argv[2]), argv[3]);
    } else if (argc == 4 && std::strcmp(argv[1], "wide") == 0) {
        wide(std::atol(argv[2]), argv[3]);
    } else if (argc == 4 && std::strcmp(argv[1], "pair") == 0) {
        pair(std::atol(argv[2]), argv[3]);
    } else if (argc == 5 && std::strcmp(argv[1], "freq") == 0) {
        freq(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    } else if (argc == 4 && (std::strcmp(argv[1], "by") == 0 || std::strcmp(argv[1], "by-sorted") == 0)) {
        by_groups(std::atol(argv[2]), argv[1][2] == '-', argv[3]);
    } else {
        std::fprintf(stderr,
                     "usage: generate_data mca CASES FILE | wide CASES FILE | pair CASES FILE | "
                     "freq ROWS COLS FILE | by CASES FILE | by-sorted CASES FILE\n");
        return 2;
    }
    return 0;
}
