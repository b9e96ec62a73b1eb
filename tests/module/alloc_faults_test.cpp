// Allocation failure at every point of one small analysis: the host
// refuses the k-th block request of the module's allocators and pools, for
// every k the analysis makes. Each run must end its step cleanly - with
// 1016 (no memory), or with the code and message of the step that met the
// refusal, or without harm when the store recovered by spilling - and the
// next step of the same program must run as if nothing had happened. Under
// the sanitizer build the same loop shows that no refused path leaks.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/module_harness.h"

namespace {

const char kData[] = "g,h,n\na,x,4\na,y,1\nb,x,2\nb,y,5\nc,x,3\nc,y,3\n";
const char kStep[] = "dualmap data=t dimens=1 outc=oc; tables g, h; weight n;";

host::Settings faulty(int64_t k)
{
    host::Settings s = dmtest::test_settings();
    s.fail_allocation_at = k;
    return s;
}

TEST(AllocationFaults, EveryRefusalEndsItsStepCleanly)
{
    int64_t total = 0;
    {
        dmtest::HostFixture fx(faulty(0));
        fx.write_work_file("t.csv", kData);
        ASSERT_EQ(fx.run_driver(kStep), 0) << fx.log();
        total = fx.session().allocations();
    }
    // a run this small that allocates nothing would make the loop vacuous
    ASSERT_GT(total, 10);

    int refused_runs = 0;
    for (int64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("refused block request " + std::to_string(k) + " of " + std::to_string(total));
        dmtest::HostFixture fx(faulty(k));
        fx.write_work_file("t.csv", kData);
        const int code = fx.run_driver(kStep);
        if (code != 0) {
            ++refused_runs;
            // no memory, or a step that names its failure in the log
            const bool named = fx.log().find("ERROR") != std::string::npos;
            EXPECT_TRUE(code == 1016 || ((code == 108 || code == 1012 || code == 1020) && named))
                << "code " << code << "\n" << fx.log();
        }
        // the refusal is spent: the program's next step runs normally
        EXPECT_EQ(fx.run_driver(kStep), 0) << fx.log();
    }
    // most requests cannot be refused without ending the step
    EXPECT_GT(refused_runs, 0);
}

}  // namespace
