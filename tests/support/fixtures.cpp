/*
 * Defines the environment check behind DMTEST_NEED and the shared staff-by-smoking records, header
 * line first.
 */
#include "tests/support/fixtures.h"

#include <cstdlib>
#include <cstring>

namespace dmtest {

bool require_all()
{
    const char *v = std::getenv("DUALMAP_REQUIRE_ALL");
    // Only the exact value "1" turns the check on; any other value leaves it off.
    return v && std::strcmp(v, "1") == 0;
}

const char kSmoking[] =
    "staff,none,light,medium,heavy,weight\n"
    "Senior managers,4,2,3,2,1\n"
    "Junior managers,4,3,7,4,1\n"
    "Senior employees,25,10,12,4,1\n"
    "Junior employees,18,24,33,13,1\n"
    "Secretaries,10,6,7,2,1\n"
    "National average,42,29,20,9,-1\n";

}  // namespace dmtest
