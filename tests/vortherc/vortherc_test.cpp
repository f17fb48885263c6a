// vortherc on a Hercules card, a plain monochrome adapter and a VGA.
#include "vortherc/vortherc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/vortmix/mix_harness.h"
#include "vortmix/figure.h"

namespace vortherc {
namespace {

constexpr const char* kMessage =
    "This version of Vortelle supports only Hercules 720 X 348 X 2 resolution.";

TEST(Vortherc, DrawsOnHerculesUntilAKeyIgnoringKeysTypedAhead) {
  const host::HeadlessRun run =
      host::RunHeadless(VorthercMain, {"ignored"},
                        mixtest::Headless(pc::Profile::Hercules, "0 key a; 3 key F1; 9 off"));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.machine->Hints().empty());
  const double end = mixtest::ExitTime(*run.machine);
  EXPECT_GT(end, 2.9) << "the key typed before the start was discarded";
  EXPECT_LT(end, 5.0) << "F1 ends it like any key";
  const std::vector<std::string> modes = mixtest::ModesSet(*run.machine);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0], "hgraph 720x348x2");
  EXPECT_EQ(modes[1], "0x07 80x25x2") << "text mode again (the card's 80 x 25 mode)";
}

TEST(Vortherc, HerculesFiguresSetAndClearPixels) {
  const host::HeadlessRun run =
      host::RunHeadless(VorthercMain, {}, mixtest::Headless(pc::Profile::Hercules, "4 off"));
  ASSERT_EQ(run.machine->Mode().name, "hgraph");
  const uint8_t* pixels = run.machine->Pixels();
  const size_t count = 720 * 348;
  const size_t lit = static_cast<size_t>(std::count(pixels, pixels + count, 1));
  EXPECT_EQ(static_cast<size_t>(std::count(pixels, pixels + count, 0)) + lit, count);
  EXPECT_GT(lit, 1000u);
  // Four-fold symmetry of every figure: the picture is its own mirror.
  for (int y = 0; y < 348; ++y) {
    for (int x = 0; x < 720; ++x) {
      ASSERT_EQ(pixels[y * 720 + x], pixels[(347 - y) * 720 + (719 - x)]) << x << "," << y;
    }
  }
}

// A figure of colour 0 clears pixels and one of colour 1 sets them: the run
// starts in a BIOS tick whose seed gives a figure of that colour, and ends
// before the tick changes, so every figure drawn is that one.
TEST(Vortherc, ColourZeroFiguresClearAndColourOneFiguresSet) {
  constexpr uint32_t kTicksPerDay = 1573040;
  const vortmix::SweepScreen screen{720, 348, 2, true, false};
  for (const int16_t colour : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(colour);
    mixtest::Bench bench(pc::Profile::Hercules);
    vortmix::Common common(bench.machine);
    uint32_t seed = 0;
    for (uint32_t ticks = 40000; ticks < kTicksPerDay; ++ticks) {
      common.RandomState = ticks;
      vortmix::Figure figure;
      vortmix::PickFigure(common, screen, &figure);
      if (figure.colour == colour && figure.end_column > figure.x1 + 40) {
        seed = ticks;
        break;
      }
    }
    ASSERT_NE(seed, 0u);
    pc::Settings settings = mixtest::Headless(pc::Profile::Hercules, "0.01 off");
    // The first hundredth of the tick: a tick lasts 5.49 hundredths.
    settings.clock_hundredths =
        static_cast<uint32_t>((uint64_t{seed} * 8640000 + kTicksPerDay - 1) / kTicksPerDay);
    const host::HeadlessRun run = host::RunHeadless(VorthercMain, {}, settings);
    ASSERT_EQ(run.machine->Mode().name, "hgraph");
    ASSERT_EQ(run.machine->Ticks(), seed);
    const uint8_t* pixels = run.machine->Pixels();
    const auto lit = std::count(pixels, pixels + 720 * 348, 1);
    if (colour == 0) {
      EXPECT_EQ(lit, 0);
    } else {
      EXPECT_GT(lit, 40);
    }
  }
}

TEST(Vortherc, RefusesWithoutAHerculesCardAndLeavesTheModeAlone) {
  for (const pc::Profile profile : {pc::Profile::Mono, pc::Profile::Vga, pc::Profile::Cga}) {
    SCOPED_TRACE(std::string(pc::ProfileName(profile)));
    const host::HeadlessRun run =
        host::RunHeadless(VorthercMain, {}, mixtest::Headless(profile, "9 off"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(mixtest::ModesSet(*run.machine).empty());
    // An empty line, the message, and the cursor's row below it.
    EXPECT_EQ(run.final_text, std::string("\n") + kMessage + "\n\n");
    EXPECT_EQ(run.machine->Hints(),
              (std::vector<std::string>{"this PC has no Hercules card: --machine hercules (or "
                                        "VORTELLE_MACHINE=hercules) gives it one"}));
  }
}

}  // namespace
}  // namespace vortherc
