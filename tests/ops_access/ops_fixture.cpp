// Shared pieces of the matrix operation tests (see ops_fixture.h).
#include "tests/ops_access/ops_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace opstest {

// Errors are tolerated because several tests trigger errors on purpose and count them through
// proc.error.
std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words)
{
    storetest::HostOptions o;
    o.words = words;
    o.tolerate_errors = true;
    return storetest::make_host(o);
}

void make(int m, int rows, int cols, char type, const std::vector<double> &values)
{
    // Positions for which ZMAIND is negative are skipped, so dense values the type does not store
    // are ignored.
    ASSERT_EQ(zmaallo(m, rows, cols, type), 0);
    zmawrit(m);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (ZMAIND(type, rows, cols, i, j) >= 0)
                zmaeset(m, i, j, values[static_cast<size_t>(i * cols + j)]);
    // Clearing matrix 0 after zmawrit leaves m unlocked, as the header describes.
    zmaclea(0);
}

void make_seq(int m, int rows, int cols, char type, double first)
{
    ASSERT_EQ(zmaallo(m, rows, cols, type), 0);
    double *p = zmawrit(m);
    // Writes the raw element array directly, zmanele(rows, cols, type) values, for example first =
    // 1 gives 1, 2, 3, and so on.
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

Bytes bytes_of(const double *row, int width)
{
    Bytes b(static_cast<size_t>(width) * 8);
    // The copy is skipped for width 0, so row is not read when nothing is asked for.
    if (width > 0)
        std::memcpy(b.data(), row, b.size());
    return b;
}

}  // namespace opstest
