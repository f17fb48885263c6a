// Runs that once went on for minutes or hours of real time for a few virtual
// seconds: each now ends at its limit (status 3) within the bound.
#include <gtest/gtest.h>

#include "tests/bounded/bounded_runs.h"

namespace {

// The bound is the product's, for its optimised build on an idle machine.
// The test takes the run's own processor time, with room for a busy machine
// (caches, frequency), and more under the sanitizers, which slow every run.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlack = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kSlack = 10;
#else
constexpr double kSlack = 2;
#endif
#else
constexpr double kSlack = 2;
#endif

TEST(Bounded, EveryRunEndsAtItsLimitWithinTheRealTimeBound) {
  for (const bounded::BoundedRun& run : bounded::RunAll(3)) {
    SCOPED_TRACE(run.name);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_LE(run.cpu_seconds, kSlack * bounded::RealBound(run));
  }
}

}  // namespace
