// The host's real time for the displays that run on it (window, terminal):
// a monotonic clock from the moment the display opened, and the local time
// of day that the emulated clock starts from.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

#include "pc/host.h"

namespace host {

class RealClock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}

  // Microseconds since the clock was made.
  int64_t ElapsedUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

  // The local time now, in hundredths of a second since midnight.
  static uint32_t LocalHundredthsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                                 now.tv_nsec / 10000000);
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// What every display on real time answers alike: the clock above, started
// again (clock_ = RealClock()) when the display has opened.
class RealTimeHost : public pc::Host {
 public:
  bool UsesVirtualTime() const override { return false; }
  int64_t RealTimeUs() override { return clock_.ElapsedUs(); }
  uint32_t LocalHundredthsSinceMidnight() override {
    return RealClock::LocalHundredthsSinceMidnight();
  }

 protected:
  RealClock clock_;
};

}  // namespace host
