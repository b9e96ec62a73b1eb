// Shared pieces of the arithmetic tests (see arith_fixture.h).
#include "tests/ops_arith/arith_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "module/com.h"

namespace arith {

// The default paths, the general paths, and a limit setting of 2.
const char *const kConfigs[3] = {"", "zmageneral", "zmalimit=2"};

std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words)
{
    storetest::HostOptions o;
    o.words = words;
    return storetest::make_host(o);
}

double miss()
{
    return host::missing_value();
}

double miss_code(char c)
{
    // Top bits of a negative quiet NaN with the character code in the low byte, so different codes
    // give different NaNs; memcpy moves the bits without breaking aliasing rules.
    uint64_t bits = 0xFFF8000000000000ull | static_cast<unsigned char>(c);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Allocates m in memory when there is room, else on the utility data set.
static void allocate(int m, int rows, int cols, char type)
{
    // The counter is raised only around zmaallo and then restored; if memory allocation still
    // fails, zmaalld places m on the utility data set.
    zmacb()->proc.ignoremem++;
    int rc = zmaallo(m, rows, cols, type);
    zmacb()->proc.ignoremem--;
    if (rc != 0)
        zmaalld(m, rows, cols, type);
    // The key is set on m whichever allocation succeeded.
    zmakey(m, 'f');
}

void put(int m, int rows, int cols, char type, const std::vector<double> &logical)
{
    // put takes the full rows x cols logical values, whereas put_stored takes exactly zmanele
    // stored elements addressed by array position.
    ASSERT_EQ(logical.size(), static_cast<size_t>(rows) * static_cast<size_t>(cols));
    allocate(m, rows, cols, type);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (ZMAIND(type, rows, cols, i, j) >= 0)
                zmaeset(m, i, j, logical[static_cast<size_t>(i) * cols + j]);
    zmaclea(0);
}

void put_stored(int m, int rows, int cols, char type, const std::vector<double> &stored)
{
    ASSERT_EQ(stored.size(), static_cast<size_t>(zmanele(rows, cols, type)));
    allocate(m, rows, cols, type);
    for (size_t k = 0; k < stored.size(); ++k)
        zmaesetk(m, static_cast<int>(k), stored[k]);
    zmaclea(0);
}

std::vector<double> logical(int m)
{
    int rows = 0, cols = 0;
    zmagord(m, &rows, &cols);
    // Keys m before reading and clears matrix 0 afterwards, the same pairing stored() uses.
    zmakey(m, 'f');
    std::vector<double> out;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out.push_back(zmaelem(m, i, j));
    zmaclea(0);
    return out;
}

std::vector<double> stored(int m)
{
    int rows = 0, cols = 0;
    char type = zmagord(m, &rows, &cols);
    zmakey(m, 'f');
    std::vector<double> out;
    int n = zmanele(rows, cols, type);
    for (int k = 0; k < n; ++k)
        out.push_back(zmaelemk(m, k));
    zmaclea(0);
    return out;
}

bool in_memory(int m)
{
    // A null ptr in the entry means m is not held in memory.
    return zmaent(m)->ptr != nullptr;
}

bool same_value(double got, double want, double rel)
{
    // A NaN expected value matches any NaN, exact equality also covers infinities, and otherwise
    // the gap is relative: for want 100 and rel 1e-12 it may be at most 1e-10, while want 0 must
    // match exactly.
    if (std::isnan(want))
        return std::isnan(got);
    if (got == want)
        return true;
    return std::isfinite(want) && std::fabs(got - want) <= rel * std::fabs(want);
}

std::string diff(const std::vector<double> &got, const std::vector<double> &want, double rel)
{
    std::ostringstream o;
    // Empty when everything matches; otherwise only the size mismatch or the first differing
    // element is reported, printed to 17 digits.
    if (got.size() != want.size()) {
        o << "size " << got.size() << " != " << want.size();
        return o.str();
    }
    for (size_t k = 0; k < got.size(); ++k) {
        if (!same_value(got[k], want[k], rel)) {
            o.precision(17);
            o << "element " << k << ": got " << got[k] << ", want " << want[k];
            return o.str();
        }
    }
    return "";
}

bool stress_words()
{
    const char *extra = std::getenv("DUALMAP_DEBUG_WORDS");
    // True only when the environment's debug words contain zmalimit.
    return extra != nullptr && std::string(extra).find("zmalimit") != std::string::npos;
}

}  // namespace arith
