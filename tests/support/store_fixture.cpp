// The one store fixture (see store_fixture.h).
#include "tests/support/store_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "zma/zma.h"

namespace storetest {

std::unique_ptr<dmtest::HostFixture> make_host(const HostOptions &options)
{
    host::Settings s = dmtest::test_settings();
    // tolerate_errors appends its word after the test's own words; for example words "zmageneral"
    // become "zmageneral zmaabort=1000".
    s.debug_words = options.words + (options.tolerate_errors ? " zmaabort=1000" : "");
    s.memsize = options.memsize;
    for (const auto &o : options.options)
        s.options[o.first] = o.second;
    const char *extra = std::getenv("DUALMAP_DEBUG_WORDS");
    // The text is copied before unsetenv, since the pointer getenv returned need not stay valid
    // once the variable is removed.
    const std::string saved = extra ? extra : "";
    // With exact_words the variable is removed only while the HostFixture is built and is put back
    // right after, so later fixtures and tests still see it.
    if (options.exact_words && extra)
        unsetenv("DUALMAP_DEBUG_WORDS");
    auto host = std::make_unique<dmtest::HostFixture>(s);
    if (options.exact_words && extra)
        setenv("DUALMAP_DEBUG_WORDS", saved.c_str(), 1);
    return host;
}

int with_store(dmtest::HostFixture &host, const std::function<void()> &body)
{
    return host.run_step([&] {
        // ASSERT_EQ returns from this lambda only, so a failing zmainit skips body and zmaend, and
        // run_step then reports -1.
        ASSERT_EQ(zmainit(kMatmax, 512, 4096, 2, 90), 0);
        body();
        zmaend();
    });
}

const std::vector<std::string> &configurations()
{
    static const std::vector<std::string> words = {"", "zmageneral", "zmalimit=2",
                                                   "zmageneral zmalimit=2"};
    return words;
}

int count_of(const std::string &haystack, const std::string &needle)
{
    int n = 0;
    // The search resumes after the whole match, so occurrences never overlap: "aa" in "aaaa"
    // counts 2, and "aa" in "aaa" counts 1.
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

}  // namespace storetest
