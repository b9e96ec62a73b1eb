// The one store fixture of the matrix store and matrix operation tests: a
// host session with chosen debug words, memory size and system options, a
// body run with the store started and ended, the debug word configurations
// every operation must agree across, and small counting helpers. The
// folders' own fixtures add only what their tests need on top.
#ifndef DUALMAP_TESTS_SUPPORT_STORE_FIXTURE_H
#define DUALMAP_TESTS_SUPPORT_STORE_FIXTURE_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/module_harness.h"

namespace storetest {

// The arguments the procedure passes to zmainit, and so every test.
constexpr int kMatmax = 48;

struct HostOptions {
    std::string words;                          // the debug word list
    int64_t memsize = 0;                        // the host's memory size; 0: unlimited
    bool exact_words = false;                   // leave out DUALMAP_DEBUG_WORDS (tests of the words)
    bool tolerate_errors = false;               // zmaabort=1000: diagnostics can be checked
    std::map<std::string, std::string> options; // system options
};

// A host session as options say. The session adds the words of
// DUALMAP_DEBUG_WORDS (CI's stress configuration) unless exact_words.
std::unique_ptr<dmtest::HostFixture> make_host(const HostOptions &options);

// Runs body as one step with the store started (zmainit(48, 512, 4096, 2,
// 90)) and ended afterwards; returns the step's end code (-1 when the body
// and zmaend returned normally). A failing zmainit fails the test.
int with_store(dmtest::HostFixture &host, const std::function<void()> &body);

// "", "zmageneral", "zmalimit=2", "zmageneral zmalimit=2": the fast paths,
// the general paths and everything on the utility data set.
const std::vector<std::string> &configurations();

// Counts occurrences of needle in haystack.
int count_of(const std::string &haystack, const std::string &needle);

}  // namespace storetest

#endif
