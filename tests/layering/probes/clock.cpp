/*
 * Reads the host's steady clock directly, not the machine's ticks, as a raw count.
 */
#include <chrono>

long ProbeClock() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}
