#include <gtest/gtest.h>

#include <functional>

#include "tests/pc/machine_fixture.h"

namespace {

using pctest::MachineFixture;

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
      {"12:00:00", 1500000, 12, 0, 1, 0, 786538},  // 18.2 ticks a second
      {"23:59:59.99", 0, 23, 59, 59, 99, 1573039},
      {"23:59:59.50", 1500000, 0, 0, 0, 50, 9},  // past midnight: wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    MachineFixture b({.clock = c.clock});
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
  MachineFixture b({.clock = ""});
  EXPECT_EQ(b.machine.Time().hour, 12);
  EXPECT_EQ(b.machine.Time().minute, 0);
}

TEST(Clock, VirtualTimeMovesOnlyByCosts) {
  support::TempDir dir;
  dir.Write("big.bin", std::string(4096, 'x'));
  MachineFixture b({.dos_directory = dir.path()});
  pc::Machine& m = b.machine;
  uint16_t handle = 0;
  uint8_t bytes[4096];
  uint32_t done = 0;
  struct Case {
    const char* service;
    std::function<void()> call;
    int64_t cost_us;
  };
  const Case cases[] = {
      {"a mode set", [&] { m.SetVideoMode(0x13); }, 5000},
      {"a mode that does not take", [&] { m.SetVideoMode(0x7F); }, 5000},
      {"a clear and a palette load",
       [&] {
         m.ClearGraphics(3), m.SetDac(1, {1, 2, 3});
       },
       0},
      {"an empty keyboard poll", [&] { EXPECT_FALSE(m.KeyAvailable()); }, 1000},
      {"a second of lines",
       [&] {
         for (int i = 0; i < 1000; ++i)
           m.Charge(1500);
       },
       1000000},
      {"fractions of a microsecond add up", [&] { m.Charge(1), m.Charge(1); }, 1},
      // With the two pixels before, a whole second since the lines (less the
      // microsecond they already gave), and the mode set.
      {"a character cell as 64 pixels",
       [&] {
         m.SetVideoMode(3), m.SetCell(0, 0, {'a', 7}), m.Charge(1500000 - 64 - 2);
       },
       1004999},
      {"a DOS call", [&] { EXPECT_EQ(m.Open("big.bin", pc::Access::Read, &handle), 0); }, 20},
      {"a one-byte read",
       [&] {
         m.Read(handle, {bytes, 1}, &done);
       },
       20},
      {"a one-byte read from the bytes read ahead",
       [&] {
         m.Read(handle, {bytes, 1}, &done);
       },
       20},
      {"a read of 4095 bytes, 1 us per 512",
       [&] {
         m.Read(handle, {bytes, 4095}, &done);
       },
       27},
      {"a printer byte", [&] { m.PrinterWrite('a'); }, 10},
      {"a BEL through the BIOS: the beep", [&] { m.Teletype(7); }, 250000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    const int64_t before = m.Now();
    c.call();
    EXPECT_EQ(m.Now() - before, c.cost_us);
  }
}

TEST(Clock, SpeedChangesTheCostAndMaxIsAThousandMillionPixelsASecond) {
  MachineFixture slow({.speed = 1000});
  slow.machine.Charge(500);
  EXPECT_EQ(slow.machine.Now(), 500000);
  MachineFixture fast({.speed = 0});
  fast.machine.Charge(3000000000ull);
  EXPECT_EQ(fast.machine.Now(), 3000000);
  // Any speed above max is max: none makes a run draw more for its time.
  for (const uint64_t speed : {1000000001ull, 1000000000000ull, ~0ull}) {
    SCOPED_TRACE(speed);
    MachineFixture faster({.speed = speed});
    faster.machine.Charge(3000000000ull);
    EXPECT_EQ(faster.machine.Now(), 3000000);
  }
}

TEST(Clock, EveryLoopOfServicesEndsAtTheLimit) {
  // However little a service costs, a loop of it reaches the limit.
  support::TempDir dir;
  const std::function<void(pc::Machine&)> loops[] = {
      [](pc::Machine& m) { m.SetVideoMode(0x7F); },
      [](pc::Machine& m) {
        uint16_t h;
        m.Open("none", pc::Access::Read, &h);
      },
      [](pc::Machine& m) { m.PrinterStatus(); },
      [](pc::Machine& m) { m.KeyAvailable(); },
  };
  for (const auto& loop : loops) {
    MachineFixture b({.speed = 0, .limit_seconds = 2, .dos_directory = dir.path()});
    int code = -1;
    try {
      while (true) {
        loop(b.machine);
      }
    } catch (const pc::Halt& halt) {
      code = halt.code;
    }
    EXPECT_EQ(code, 3);
    EXPECT_GE(b.machine.Now(), 2000000);
    EXPECT_LT(b.machine.Now(), 2010000);
  }
}

TEST(Clock, IdleJumpsToTheDeadlineOrTheNextKey) {
  MachineFixture b({.script = "2.5 key a; 7 key b"});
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
  // All of it waiting; a mode set and a second of drawing are work.
  EXPECT_EQ(m.IdleUs(), 7000000);
  m.SetVideoMode(0x13);
  m.Charge(1500000);
  EXPECT_EQ(m.Now(), 8005000);
  EXPECT_EQ(m.IdleUs(), 7000000);
}

TEST(Clock, ScriptEventsComeOnTimeWhileTheProgramReadsTheClock) {
  // Reading the clock counts the pixels drawn so far; the next event must
  // still come when it is due, within the line that crosses it.
  MachineFixture b({.script = "0.5 key a"});
  pc::Machine& m = b.machine;
  while (m.KeysArrived() == 0 && m.Now() < 2000000) {
    m.Charge(150);  // 100 us a line
    (void)m.Time();
  }
  EXPECT_GE(m.Now(), 500000);
  EXPECT_LE(m.Now(), 500100);
}

TEST(Clock, SoundPassesItsTimeAndIsLogged) {
  MachineFixture b({.script = "0.1 key a"});
  b.machine.Sound(100, 18);  // a key during the tone does not cut it short
  EXPECT_EQ(b.machine.Now(), 18 * 86400000000LL / 1573040);
  ASSERT_EQ(b.machine.LogLines().size(), 1u);
  EXPECT_EQ(b.machine.LogLines()[0], "0.000 tone 100 18");
}

TEST(Clock, KeyboardBufferHoldsFifteenKeys) {
  MachineFixture b;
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

void WaitForKey(pc::Machine& m) {
  m.ReadKey();
}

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
