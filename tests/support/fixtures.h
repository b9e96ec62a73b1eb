// Data shared by tests of several folders.
#ifndef DUALMAP_TESTS_SUPPORT_FIXTURES_H
#define DUALMAP_TESTS_SUPPORT_FIXTURES_H

namespace dmtest {

// Greenacre's staff-by-smoking table as VAR-mode records (staff, the four
// smoking counts, weight), with the national average as a supplementary
// row (weight -1).
extern const char kSmoking[];

}  // namespace dmtest

#endif
