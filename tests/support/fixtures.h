// Data shared by tests of several folders.
#ifndef DUALMAP_TESTS_SUPPORT_FIXTURES_H
#define DUALMAP_TESTS_SUPPORT_FIXTURES_H

namespace dmtest {

// Whether DUALMAP_REQUIRE_ALL=1: every outside program a test needs
// (Chromium, a PostgreSQL server) must be there, as scripts/test.sh makes
// sure; a missing one fails the test instead of skipping it.
bool require_all();

// Ends the test unless available: skipped with reason, or failed when
// require_all() demands every dependency.
#define DMTEST_NEED(available, reason)                                                   \
    do {                                                                                 \
        if (!(available)) {                                                              \
            if (::dmtest::require_all())                                                 \
                FAIL() << (reason) << " (DUALMAP_REQUIRE_ALL=1 demands it)";             \
            else                                                                         \
                GTEST_SKIP() << (reason);                                                \
        }                                                                                \
    } while (0)

// Greenacre's staff-by-smoking table as VAR-mode records (staff, the four
// smoking counts, weight), with the national average as a supplementary
// row (weight -1).
extern const char kSmoking[];

}  // namespace dmtest

#endif
