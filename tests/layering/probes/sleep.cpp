/*
 * Blocks the real thread for at least a millisecond, which charges nothing to a machine's virtual
 * clock.
 */
#include <chrono>
#include <thread>

void ProbeSleep() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
