#include <gtest/gtest.h>

#include "tests/pc/bench.h"

namespace {

using pctest::Bench;

TEST(Clock, TicksAndTimeOfDayFollowTheClock) {
  struct Case {
    const char* clock;
    uint64_t pixels;  // drawn before reading, at 1.5 Mpx/s
    int hour, minute, second, hundredths;
    uint32_t ticks;
  };
  const Case cases[] = {
      {"00:00:00", 0, 0, 0, 0, 0, 0},
      {"12:00:00", 0, 12, 0, 0, 0, 786520},
      {"12:00:00", 1500000, 12, 0, 1, 0, 786538},       // 18.2 ticks a second
      {"23:59:59.99", 0, 23, 59, 59, 99, 1573039},
      {"23:59:59.50", 1500000, 0, 0, 0, 50, 9},          // past midnight: wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    Bench b({.clock = c.clock});
    b.machine.Charge(c.pixels);
    const pc::TimeOfDay t = b.machine.Time();
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.hundredths, c.hundredths);
    EXPECT_EQ(b.machine.Ticks(), c.ticks);
    const uint32_t bda = b.machine.Peek(0x40, 0x6C) | b.machine.Peek(0x40, 0x6D) << 8 |
                         b.machine.Peek(0x40, 0x6E) << 16 | b.machine.Peek(0x40, 0x6F) << 24;
    EXPECT_EQ(bda, c.ticks);
  }
}

TEST(Clock, HeadlessDefaultsToNoon) {
  Bench b({.clock = ""});
  EXPECT_EQ(b.machine.Time().hour, 12);
  EXPECT_EQ(b.machine.Time().minute, 0);
}

TEST(Clock, VirtualTimeMovesOnlyByCosts) {
  Bench b;
  pc::Machine& m = b.machine;
  EXPECT_EQ(m.Now(), 0);
  m.SetVideoMode(0x13);
  m.ClearGraphics(3);
  m.SetDac(1, {1, 2, 3});
  EXPECT_EQ(m.Now(), 0);  // mode sets, clears and palette loads are free
  EXPECT_FALSE(m.KeyAvailable());
  EXPECT_EQ(m.Now(), 1000);  // an empty poll costs 1 ms
  for (int i = 0; i < 1000; ++i) {
    m.Charge(1500);  // 1500 pixels a line: 1 ms each
  }
  EXPECT_EQ(m.Now(), 1001000);
  m.Charge(1);  // fractions of a microsecond add up rather than vanish
  m.Charge(1);
  EXPECT_EQ(m.Now(), 1001001);
  m.SetVideoMode(3);
  m.SetCell(0, 0, {'a', 7});  // a character cell counts as 64 pixels
  m.Charge(1500000 - 64 - 2);
  EXPECT_EQ(m.Now(), 2001000);
}

TEST(Clock, SpeedChangesTheCostAndMaxMakesDrawingFree) {
  Bench slow({.speed = 1000});
  slow.machine.Charge(500);
  EXPECT_EQ(slow.machine.Now(), 500000);
  Bench fast({.speed = 0});
  fast.machine.Charge(1ull << 40);
  EXPECT_EQ(fast.machine.Now(), 0);
  EXPECT_FALSE(fast.machine.KeyAvailable());
  EXPECT_EQ(fast.machine.Now(), 1000);  // polls still cost
}

TEST(Clock, IdleJumpsToTheDeadlineOrTheNextKey) {
  Bench b({.script = "2.5 key a; 7 key b"});
  pc::Machine& m = b.machine;
  m.IdleUntil(1000000);
  EXPECT_EQ(m.Now(), 1000000);
  m.IdleUntil(5000000);  // a key comes at 2.5 s
  EXPECT_EQ(m.Now(), 2500000);
  m.IdleUntil(4000000);  // the key already waiting does not end the wait
  EXPECT_EQ(m.Now(), 4000000);
  EXPECT_EQ(m.ReadKey().ascii, 'a');
  EXPECT_EQ(m.ReadKey().ascii, 'b');
  EXPECT_EQ(m.Now(), 7000000);
}

TEST(Clock, SoundPassesItsTimeAndIsLogged) {
  Bench b({.script = "0.1 key a"});
  b.machine.Sound(100, 18);  // a key during the tone does not cut it short
  EXPECT_EQ(b.machine.Now(), 18 * 86400000000LL / 1573040);
  ASSERT_EQ(b.machine.LogLines().size(), 1u);
  EXPECT_EQ(b.machine.LogLines()[0], "0.000 tone 100 18");
}

TEST(Clock, KeyboardBufferHoldsFifteenKeys) {
  Bench b;
  pc::Machine& m = b.machine;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(m.PushKey({static_cast<uint8_t>('a' + i), 0}), i < 15);
  }
  EXPECT_EQ(m.KeysArrived(), 15u);
  pc::Key key;
  std::string taken;
  while (m.TakeKey(&key)) {
    taken += static_cast<char>(key.ascii);
  }
  EXPECT_EQ(taken, "abcdefghijklmno");
  EXPECT_TRUE(m.PushKey({'z', 0}));  // room again once read
}

// A program that polls the keyboard forever.
void PollForever(pc::Machine& m) {
  while (true) {
    m.KeyAvailable();
  }
}

void DrawForever(pc::Machine& m) {
  m.SetVideoMode(0x13);
  while (true) {
    m.Charge(320);
  }
}

void WaitForKey(pc::Machine& m) { m.ReadKey(); }

TEST(Clock, TheLimitStopsARunWithStatusThree) {
  for (auto entry : {PollForever, DrawForever, WaitForKey}) {
    testing::internal::CaptureStderr();
    host::HeadlessRun run =
        host::RunHeadless(entry, {}, support::MakeSettings({.limit_seconds = 2.5}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_GE(run.machine->Now(), 2500000);
    EXPECT_LT(run.machine->Now(), 2501000);  // within one poll or one line
    EXPECT_EQ(err, "vortelle: time limit of 2.5 s reached\n");
    EXPECT_EQ(run.machine->LogLines().back(), "2.500 exit 3");
  }
}

}  // namespace
