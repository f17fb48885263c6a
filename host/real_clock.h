// The host's real time for the displays that run on it (window, terminal):
// a monotonic clock from the moment the display opened, and the local time
// of day that the emulated clock starts from.
#pragma once

#include <cstdint>

#include "pc/host.h"
#include "platform/system.h"

namespace host {

class RealClock {
 public:
  RealClock() : start_us_(platform::MonotonicUs()) {}

  // Microseconds since the clock was made.
  int64_t ElapsedUs() const { return platform::MonotonicUs() - start_us_; }

  // The local time now, in hundredths of a second since midnight.
  static uint32_t LocalHundredthsSinceMidnight() {
    return platform::LocalHundredthsSinceMidnight();
  }

 private:
  int64_t start_us_;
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
