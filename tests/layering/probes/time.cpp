/*
 * Takes calendar time from the C library; the null argument means only the return value carries
 * it.
 */
#include <ctime>

long ProbeTime() {
  return static_cast<long>(time(nullptr));
}
