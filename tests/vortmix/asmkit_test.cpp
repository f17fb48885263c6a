// The drawing kit: following a mode set behind its back, clipped lines, the
// processor query and the seconds delay.
#include "vortmix/asmkit/asmkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mix_harness.h"

namespace asmkit {
namespace {

// Counts over the whole screen of the mode now set, one byte a pixel, so a mode set between
// drawing and counting changes what is counted.
size_t CountPixels(const pc::Machine& machine, uint8_t value) {
  const pc::ModeInfo& mode = machine.Mode();
  const uint8_t* pixels = machine.Pixels();
  return static_cast<size_t>(
      std::count(pixels, pixels + static_cast<size_t>(mode.width) * mode.height, value));
}

TEST(Kit, ModeSetBehindItsBackResetsTheColourButKeepsTheDrawMode) {
  mixtest::Bench bench(pc::Profile::Vga);
  Kit kit(bench.machine);
  bench.machine.SetVideoMode(0x13);
  kit.gcolor(0x10C);  // the low byte counts
  kit.drawline(0, 0, 9, 0);
  EXPECT_EQ(bench.machine.Pixels()[0], 0x0C);
  // The mode number is the same as before, so the kit has to notice the set itself: were it to
  // compare numbers, the line would still come out in colour 12.
  bench.machine.SetVideoMode(0x13);
  kit.drawline(0, 0, 9, 0);
  EXPECT_EQ(CountPixels(bench.machine, 7), 10u) << "colour 7 after the mode change";
  kit.setdrawmode(-1);
  bench.machine.SetVideoMode(0x12);
  // On a screen full of 9 the erased pixels are the sole zeros, one in each of the 480 rows.
  // Column 639 lies outside the earlier 320-wide mode, so the new width must be in use.
  bench.machine.ClearGraphics(9);
  kit.drawline(639, 0, 639, 479);
  EXPECT_EQ(CountPixels(bench.machine, 0), 480u) << "still erasing, on the new geometry";
}

TEST(Kit, LinesAreClippedAndTextModesDrawNothing) {
  mixtest::Bench bench(pc::Profile::Vga);
  Kit kit(bench.machine);
  bench.machine.SetVideoMode(0x13);
  kit.gcolor(1);
  kit.drawline(-50, -50, 50, 50);
  kit.drawline(400, 10, 330, 10);  // wholly off the right edge
  // The ends lie 65535 apart, more than a signed 16-bit difference can hold; the 320 pixels of row
  // 199 remain. The diagonal above keeps its points 0 to 50, hence 51.
  kit.drawline(-32768, 199, 32767, 199);
  EXPECT_EQ(CountPixels(bench.machine, 1), 51u + 320u);
  EXPECT_EQ(kit.PixelsDrawn(), 51u + 320u);
  for (int i = 0; i <= 50; ++i) {
    EXPECT_EQ(bench.machine.Pixels()[i * 320 + i], 1) << i;
  }
  kit.gclear();
  EXPECT_EQ(CountPixels(bench.machine, 0), 320u * 200u);
  bench.machine.SetVideoMode(0x03);
  kit.drawline(0, 0, 79, 24);
  kit.gclear();
  EXPECT_EQ(kit.PixelsDrawn(), 51u + 320u);
  EXPECT_EQ(bench.machine.Cell(0, 0).ch, ' ');
}

TEST(Kit, ProcessorCodes) {
  const std::vector<std::pair<int, int16_t>> cases = {{134, 0}, {186, 1}, {286, 2}, {386, 3},
                                                      {486, 4}, {586, 4}, {686, 4}};
  for (const auto& [code, expected] : cases) {
    pc::Settings settings = mixtest::Headless(pc::Profile::Vga);
    settings.machine.cpu = code;
    mixtest::Bench bench(settings);
    int16_t cpu = -1;
    Kit(bench.machine).getcpu(&cpu);
    EXPECT_EQ(cpu, expected) << code;
  }
}

// The ticks the delay waited through and the seconds it took, started at
// `clock` with the headless script `script` running.
struct Waited {
  uint32_t ticks;
  double seconds;
};

Waited Delay(uint16_t n, const char* clock, const char* script = "") {
  pc::Settings settings = mixtest::Headless(pc::Profile::Vga);
  settings.clock_hundredths = pc::ParseClock(clock).value();
  std::vector<host::ScriptCommand> commands;
  std::string error;
  EXPECT_TRUE(host::ParseScript(script, &commands, &error)) << error;
  host::HeadlessHost headless(std::move(commands));
  pc::Machine machine(settings, {}, headless);
  Kit kit(machine);
  const uint32_t before = machine.Ticks();
  const int64_t start = machine.Now();
  kit.delay(n);
  constexpr uint32_t kTicksPerDay = 1573040;
  // The day's length is added before subtracting, so a counter that went back to 0 still gives the
  // distance: from 1573031 to 27 it is (27 + 1573040 - 1573031) % 1573040 = 36.
  return {(machine.Ticks() + kTicksPerDay - before) % kTicksPerDay,
          static_cast<double>(machine.Now() - start) / 1e6};
}

TEST(Kit, DelayCounts18TickChangesASecond) {
  EXPECT_EQ(Delay(0, "12:00:00").seconds, 0.0);
  EXPECT_EQ(Delay(1, "12:00:00").ticks, 18u);
  EXPECT_EQ(Delay(5, "08:30:00.55").ticks, 90u);
  // Keys arriving do not end it.
  const Waited with_keys = Delay(3, "12:00:00", "0.5 key a; 1 key Esc; 2 key F1");
  EXPECT_EQ(with_keys.ticks, 54u);
  // 54 ticks at 18.2065 a second last about 2.97 s. The margin is a little more than one tick,
  // because the delay may start anywhere within a tick.
  EXPECT_NEAR(with_keys.seconds, 54 / 18.2065, 0.06);
  // The counter going back to 0 at midnight is one more change.
  const Waited midnight = Delay(2, "23:59:59.50");
  EXPECT_EQ(midnight.ticks, 36u);
  EXPECT_NEAR(midnight.seconds, 36 / 18.2065, 0.06);
}

TEST(Kit, DelayEndsOnTheSameTickWhateverKeysArrive) {
  const Waited quiet = Delay(5, "12:00:00.03");
  EXPECT_EQ(quiet.ticks, 90u);
  // Keys wake the wait early; it must aim again at the same tick.
  for (const char* keys : {"2 key chr:200", "2.03 key chr:200", "0.001 key a",
                           "0.5 key a; 0.52 key b; 4.9 key c", "4.94 key Esc", "4.999 key Esc"}) {
    SCOPED_TRACE(keys);
    const Waited woken = Delay(5, "12:00:00.03", keys);
    EXPECT_EQ(woken.ticks, 90u);
    EXPECT_EQ(woken.seconds, quiet.seconds);
  }
  // It ends as the 90th change comes, not after it.
  pc::Settings settings = mixtest::Headless(pc::Profile::Vga);
  settings.clock_hundredths = pc::ParseClock("12:00:00.03").value();
  host::HeadlessHost headless({});
  pc::Machine machine(settings, {}, headless);
  const uint32_t before = machine.Ticks();
  const int64_t end = machine.TickTime(before + 90);
  EXPECT_EQ(static_cast<double>(end - machine.Now()) / 1e6, quiet.seconds);
}

}  // namespace
}  // namespace asmkit
