// Real seconds per virtual second of the headless runs that once had no
// bound, each against the bound it must keep (LIMIT / 50 + 2 real seconds at
// the default speed, 3 x LIMIT at max). Optional argument: the virtual
// seconds of work per run (default 60).
#include <cstdio>
#include <cstdlib>

#include "tests/bounded/bounded_runs.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: bounded_bench [SECONDS]\n");
    return 2;
  }
  std::printf("%-42s %8s %8s %10s %10s  %s\n", "run", "virtual", "real", "real/virt", "bound",
              "status");
  int failures = 0;
  for (const bounded::BoundedRun& run : bounded::RunAll(seconds)) {
    // The waiting before the work is left out of the rate, not of the bound.
    const double worked = run.limit_seconds - run.idle_seconds;
    const double bound = bounded::RealBound(run);
    const bool kept = run.exit_code == 3 && run.real_seconds <= bound;
    failures += kept ? 0 : 1;
    std::printf("%-42s %7.1fs %7.2fs %10.4f %9.1fs  exit %d%s\n", run.name.c_str(), worked,
                run.real_seconds, run.real_seconds / worked, bound, run.exit_code,
                kept ? "" : "  OUT OF BOUND");
  }
  return failures == 0 ? 0 : 1;
}
