// Headless runs whose real time once had no bound: an ANSI screen of 160 KB
// in a LOOP show, a 20 MB script, vort's unattended mode and a slide show of
// no picture at max, and a three-line show on a monochrome card. Each runs
// in-process up to its limit; the tests check that it ends there in bounded
// real time, the benchmark reports its real seconds per virtual second.
#pragma once

#include <string>
#include <vector>

namespace bounded {

struct BoundedRun {
  std::string name;
  int exit_code = -1;
  double limit_seconds = 0;  // virtual
  bool at_max = false;       // VORTELLE_SPEED=max
  double real_seconds = 0;
  // The processor time of the run's thread: what the run itself cost,
  // whatever else the machine was doing meanwhile.
  double cpu_seconds = 0;
  // Virtual seconds spent waiting before the run does its work (the text
  // phase of the unattended mode), which cost next to nothing.
  double idle_seconds = 0;
};

// The runs, each doing `seconds` virtual seconds of work (the 20 MB script
// keeps its limit of 1 s).
std::vector<BoundedRun> RunAll(double seconds);

// The bound that every headless run keeps: LIMIT / 50 + 2 real seconds at
// the default speed, 3 x LIMIT at max.
inline double RealBound(const BoundedRun& run) {
  return run.at_max ? 3 * run.limit_seconds : run.limit_seconds / 50 + 2;
}

}  // namespace bounded
