// The machine on a real-time host, with the host's clock faked so that
// nothing sleeps: waits move the fake clock forward.
#include <gtest/gtest.h>

#include <algorithm>

#include "pc/host.h"
#include "tests/support/support.h"

namespace {

class FakeRealHost : public pc::Host {
 public:
  bool UsesVirtualTime() const override { return false; }
  int64_t RealTimeUs() override { return clock += tick_per_read; }
  uint32_t LocalHundredthsSinceMidnight() override { return 8u * 360000u; }
  void Service(pc::Machine& machine, int64_t now_us) override {
    ++services;
    if (key_at >= 0 && now_us >= key_at) {
      machine.PushKey({'k', 0x25});
      key_at = -1;
    }
    if (halt_at >= 0 && now_us >= halt_at) {
      machine.RequestHalt(0);
    }
  }
  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    (void)machine;
    ++waits;
    clock += timeout_us;
    // A key typed during the wait ends it, as it does on a real host.
    if (key_at >= 0) {
      clock = std::min(clock, kOrigin + key_at);
    }
  }

  static constexpr int64_t kOrigin = 1000000000;  // the host clock does not start at zero
  int64_t clock = kOrigin;
  int64_t tick_per_read = 0;
  int64_t key_at = -1;
  int64_t halt_at = -1;
  int services = 0;
  int waits = 0;
};

pc::Settings RealTime(uint64_t speed) {
  pc::Settings settings = support::MakeSettings({.clock = "", .speed = speed});
  settings.display = pc::Display::Window;
  return settings;
}

TEST(RealTime, DrawingIsPacedToTheSpeed) {
  FakeRealHost host;
  pc::Machine m(RealTime(1500000), {}, host);
  for (int i = 0; i < 1000; ++i) {
    m.Charge(1500);  // 1 ms of drawing each
  }
  EXPECT_GE(m.Now(), 990000);
  EXPECT_LE(m.Now(), 1000000);
  EXPECT_GT(host.waits, 50);
  EXPECT_GT(host.services, 50);
  EXPECT_EQ(m.Time().hour, 8);  // the host's local time of day
}

TEST(RealTime, PollingSleepsInsteadOfSpinning) {
  for (uint64_t speed : {1500000u, 0u}) {  // at max too: only drawing goes unpaced
    SCOPED_TRACE(speed);
    FakeRealHost host;
    pc::Machine m(RealTime(speed), {}, host);
    for (int i = 0; i < 1000; ++i) {
      EXPECT_FALSE(m.KeyAvailable());
    }
    EXPECT_GE(m.Now(), 990000);  // 1000 empty polls: about a second, spent waiting
    EXPECT_GT(host.waits, 50);
  }
}

TEST(RealTime, ModeSetsArePacedButTheDiskAndPrinterAreNot) {
  for (uint64_t speed : {1500000u, 0u}) {
    SCOPED_TRACE(speed);
    FakeRealHost host;
    host.tick_per_read = 1;
    pc::Machine m(RealTime(speed), {}, host);
    for (int i = 0; i < 200; ++i) {
      m.SetVideoMode(0x13);  // 5 ms each
    }
    EXPECT_GE(m.Now(), 990000);
    EXPECT_GE(host.waits, 50);
    const int64_t before = m.Now();
    const int waits = host.waits;
    for (int i = 0; i < 50000; ++i) {
      m.Seek(99, 0, 0, nullptr);  // a DOS call on no file: 20 us in the virtual clock
      m.PrinterStatus();          // 10 us
    }
    EXPECT_EQ(host.waits, waits);
    EXPECT_LT(m.Now() - before, 10000);  // only the looks at the fake clock
  }
}

TEST(RealTime, ALoopOfDosCallsIsStillServedAndHalted) {
  FakeRealHost host;
  host.tick_per_read = 50;
  host.halt_at = 100000;
  pc::Machine m(RealTime(0), {}, host);
  EXPECT_THROW(
      while (true) { m.Seek(99, 0, 0, nullptr); }, pc::Halt);
  EXPECT_EQ(host.waits, 0);
  EXPECT_GE(host.services, 10);  // every 5 ms of the host's clock
}

TEST(RealTime, ReadKeyWaitsOnTheHostUntilTheKeyComes) {
  FakeRealHost host;
  host.key_at = 500000;
  pc::Machine m(RealTime(1500000), {}, host);
  const pc::Key key = m.ReadKey();
  EXPECT_EQ(key.ascii, 'k');
  EXPECT_GE(m.Now(), 500000);
  EXPECT_LT(m.Now(), 530000);
}

TEST(RealTime, MaxSpeedStillServicesTheHostAndHonoursHalt) {
  FakeRealHost host;
  host.tick_per_read = 1;  // each look at the clock takes a microsecond
  host.halt_at = 40000;
  pc::Machine m(RealTime(0), {}, host);
  int charges = 0;
  try {
    while (true) {
      m.Charge(100000);
      ++charges;
    }
  } catch (const pc::Halt& halt) {
    EXPECT_EQ(halt.code, 0);
  }
  EXPECT_EQ(host.waits, 0);
  EXPECT_GE(host.services, 2);
  EXPECT_GT(charges, 1000);
}

}  // namespace
