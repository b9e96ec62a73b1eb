// Shared pieces of the matrix operation tests (see ops_fixture.h).
#include "tests/ops_access/ops_fixture.h"

#include <gtest/gtest.h>

namespace opstest {

const std::vector<std::string> &configurations()
{
    static const std::vector<std::string> words = {"", "zmageneral", "zmalimit=2",
                                                   "zmageneral zmalimit=2"};
    return words;
}

std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words)
{
    host::Settings s = dmtest::test_settings();
    s.debug_words = words + " zmaabort=1000";
    return std::make_unique<dmtest::HostFixture>(s);
}

int with_store(dmtest::HostFixture &host, const std::function<void()> &body)
{
    return host.run_step([&] {
        ASSERT_EQ(zmainit(48, 512, 4096, 2, 90), 0);
        body();
        zmaend();
    });
}

void make(int m, int rows, int cols, char type, const std::vector<double> &values)
{
    ASSERT_EQ(zmaallo(m, rows, cols, type), 0);
    zmawrit(m);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (ZMAIND(type, rows, cols, i, j) >= 0)
                zmaeset(m, i, j, values[static_cast<size_t>(i * cols + j)]);
    zmaclea(0);
}

void make_seq(int m, int rows, int cols, char type, double first)
{
    ASSERT_EQ(zmaallo(m, rows, cols, type), 0);
    double *p = zmawrit(m);
    int n = zmanele(rows, cols, type);
    for (int k = 0; k < n; ++k)
        p[k] = first + k;
    zmaclea(0);
}

std::vector<double> dense(int m)
{
    int rows = 0, cols = 0;
    zmagord(m, &rows, &cols);
    std::vector<double> out;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out.push_back(zmaelem(m, i, j));
    return out;
}

std::vector<double> grid(int rows, int cols)
{
    std::vector<double> out;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out.push_back(10.0 * i + j + 1);
    return out;
}

}  // namespace opstest
