// Clocks and the program's place on Linux and other POSIX systems.
#include <time.h>
#include <unistd.h>

#include "platform/system.h"

namespace platform {

// Reads each value from a POSIX clock, sysconf or the /proc link and scales it to the unit the
// caller expects; the functions share no state, so they can be called in any order.
int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

uint32_t LocalHundredthsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // At 01:02:03.45 this gives 3723 * 100 + 45 = 372345.
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               now.tv_nsec / 10000000);
}

std::string ExecutablePath() {
  std::string exe(4096, '\0');
  // readlink adds no terminator, so its count alone gives the length of the path.
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) {
    return {};
  }
  exe.resize(static_cast<size_t>(n));
  return exe;
}

uint64_t FreeMemoryKb() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) {
    return 0;
  }
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 1024;
}

}  // namespace platform
