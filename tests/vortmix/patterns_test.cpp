// The sweep figure, the character pattern, the bouncing lines and F1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gfx/line.h"
#include "mix_harness.h"
#include "vortmix/vortmix.h"

namespace vortmix {
namespace {

// The BIOS timer count for one day, 0x1800B0, at about 18.2 ticks a second.
constexpr uint32_t kTicksPerDay = 1573040;

// A machine whose tick counter reads `ticks` at power-on, so that the
// figure's Reseed starts from a known state.
pc::Settings AtTicks(pc::Profile profile, uint32_t ticks) {
  pc::Settings settings = mixtest::Headless(profile);
  // A day has 8640000 hundredths. Rounding up lands on or just after the wanted tick: tick 1
  // begins at about 5.49 hundredths, so 6 is right, where 5 would still read 0. The product needs
  // 64 bits, since 32 overflow from tick 498 on.
  settings.clock_hundredths =
      static_cast<uint32_t>((uint64_t{ticks} * 8640000 + kTicksPerDay - 1) / kTicksPerDay);
  return settings;
}

// The first tick count whose figure on `screen` passes `wanted`, checked
// against the machine's own tick counter.
uint32_t FindSeed(const SweepScreen& screen, const std::function<bool(const Figure&)>& wanted) {
  mixtest::Bench bench(pc::Profile::Vga);
  Common common(bench.machine);
  for (uint32_t ticks = 0; ticks < kTicksPerDay; ++ticks) {
    // PickFigure is run from the same state that SweepFigure will reach by reseeding from the tick
    // counter, so the figure tested here is the one drawn later.
    common.RandomState = ticks;
    Figure figure;
    PickFigure(common, screen, &figure);
    // The cheap test comes first, so a second machine is built just for figures that fit. It
    // confirms that the converted clock really powers on at this tick.
    if (wanted(figure) &&
        mixtest::Bench(AtTicks(pc::Profile::Vga, ticks)).machine.Ticks() == ticks) {
      return ticks;
    }
  }
  ADD_FAILURE() << "no seed found";
  return 0;
}

using Canvas = std::vector<uint8_t>;

// The pixels of the four mirrored lines of one step, drawn on `canvas`.
void TraceStep(const SweepScreen& s, int x1, int y1, int x2, int y2, uint8_t value,
               Canvas* canvas) {
  // Drops points off the screen, which do occur: an end point may be held at y = 200 on a screen
  // whose last row is 199, and its mirror is then at -1.
  const auto plot = [&](int64_t x, int64_t y) {
    if (x >= 0 && y >= 0 && x < s.width && y < s.height) {
      (*canvas)[static_cast<size_t>(y * s.width + x)] = value;
    }
  };
  // Mirroring takes x to w - x, so on a 320-wide screen column 0 pairs with 319. Each mirrored
  // line is traced from its own end points instead of flipping the first line's pixels, so the
  // line routine picks the pixels in each direction.
  const int w = s.width - 1;
  const int h = s.height - 1;
  gfx::TraceLine(x1, y1, x2, y2, plot);
  gfx::TraceLine(w - x1, h - y1, w - x2, h - y2, plot);
  gfx::TraceLine(x1, h - y1, x2, h - y2, plot);
  gfx::TraceLine(w - x1, y1, w - x2, y2, plot);
}

Canvas ScreenPixels(const pc::Machine& machine) {
  const pc::ModeInfo& mode = machine.Mode();
  const uint8_t* pixels = machine.Pixels();
  // Copies one byte per pixel, so the result stays as it was if the machine draws again.
  return Canvas(pixels, pixels + static_cast<size_t>(mode.width) * mode.height);
}

TEST(SweepFigure, OneStepAndEmptyFigures) {
  const SweepScreen screen{320, 200, 4, false, true};
  // The generator's low bits never give the first x1 and the end column
  // the same value for an even width: that figure needs an odd one.
  const SweepScreen odd{45, 200, 4, false, true};
  struct Case {
    const char* name;
    std::function<bool(const Figure&)> wanted;
    int steps;
    SweepScreen screen;
  };
  // A sweep moves four columns a step, so an end column at most three away leaves room for one
  // line. Colours other than 0 are asked for because 0 could not be told from the blank screen.
  const std::vector<Case> cases = {
      {"left to right, end one past start",
       [](const Figure& f) { return f.end_column == f.x1 + 1 && f.colour != 0 && f.y2 > 2; }, 1,
       screen},
      {"left to right, y2 held at 0",
       [](const Figure& f) {
         return f.end_column > f.x1 && f.end_column - f.x1 <= 3 && f.colour != 0 && f.y2 <= 1;
       },
       1, screen},
      {"right to left, start three past end",
       [](const Figure& f) { return f.end_column == f.x1 - 3 && f.colour != 0 && f.y2 < 190; }, 1,
       screen},
      {"end column equals start column", [](const Figure& f) { return f.end_column == f.x1; }, 0,
       odd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t seed = FindSeed(c.screen, c.wanted);
    mixtest::Bench bench(AtTicks(pc::Profile::Vga, seed));
    Common common(bench.machine);
    // Sets the state for the prediction by PickFigure; SweepFigure takes its own from the tick
    // counter, which has to match.
    common.RandomState = seed;
    Figure figure;
    PickFigure(common, c.screen, &figure);
    bench.machine.SetVideoMode(0x04);
    // Setting the mode must not have let a tick pass, or SweepFigure would reseed to a different
    // figure than the one predicted.
    ASSERT_EQ(bench.machine.Ticks(), seed);
    EXPECT_EQ(SweepFigure(common, c.screen), c.steps);
    Canvas expected(320 * 200, 0);
    // With no steps the canvas stays blank, which checks that an empty figure touches nothing.
    // That is also why the 45-wide screen can share a 320 x 200 canvas.
    if (c.steps == 1) {
      // The end point moves two rows before the first line is drawn, up when sweeping right and
      // down when sweeping left. A y2 of 1 would become -1 and is held at 0; a y2 of 189 becomes
      // 191.
      const int y2 =
          figure.end_column > figure.x1 ? std::max(figure.y2 - 2, 0) : std::min(figure.y2 + 2, 200);
      TraceStep(c.screen, figure.x1, figure.y1, figure.x2, y2, static_cast<uint8_t>(figure.colour),
                &expected);
    }
    EXPECT_TRUE(ScreenPixels(bench.machine) == expected);
  }
}

TEST(SweepFigure, ColourZeroErasesInTwoColourModesAndDrawsBlackElsewhere) {
  const SweepScreen two{640, 200, 2, true, true};
  const uint32_t seed = FindSeed(two, [](const Figure& f) {
    // The end lies 9 to 39 columns away, which makes 3 to 10 steps. With y2 above 40 it drops by
    // at most 20 rows, so the clamp at 0 plays no part here.
    return f.colour == 0 && f.end_column > f.x1 + 8 && f.end_column < f.x1 + 40 && f.y2 > 40;
  });
  struct Case {
    uint8_t mode;
    SweepScreen screen;
    uint8_t background;
    int16_t draw_mode_after;
  };
  const std::vector<Case> cases = {
      {0x06, two, 1, -1},
      {0x0E, SweepScreen{640, 200, 2, false, true}, 9, 1},  // colour 0 drawn, not erased
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.mode});
    mixtest::Bench bench(AtTicks(pc::Profile::Vga, seed));
    Common common(bench.machine);
    common.RandomState = seed;
    Figure figure;
    PickFigure(common, c.screen, &figure);
    bench.machine.SetVideoMode(c.mode);
    // Lines in colour 0 show up only against a nonzero background, so the screen is filled before
    // the figure is drawn.
    bench.machine.ClearGraphics(c.background);
    const int steps = SweepFigure(common, c.screen);
    // Both ends count, and the division cuts: an end 9 columns away gives 9 / 4 + 1 = 3 lines, at
    // offsets 0, 4 and 8.
    EXPECT_EQ(steps, (figure.end_column - figure.x1) / 4 + 1);
    Canvas expected(640 * 200, c.background);
    int y2 = figure.y2;
    for (int x1 = figure.x1; x1 <= figure.end_column; x1 += 4) {
      y2 = std::max(y2 - 2, 0);
      TraceStep(c.screen, x1, figure.y1, figure.x2, y2, 0, &expected);
    }
    EXPECT_TRUE(ScreenPixels(bench.machine) == expected);
    EXPECT_EQ(common.kit.draw_mode(), c.draw_mode_after);
  }
}

TEST(SweepPattern, E3DrawsInColourSevenOnly) {
  const host::HeadlessRun run =
      host::RunHeadless(VortmixMain, {"E3"}, mixtest::Headless(pc::Profile::Ega, "3 off"));
  ASSERT_EQ(run.machine->Mode().name, "0x0f");
  const Canvas pixels = ScreenPixels(*run.machine);
  const std::set<uint8_t> values(pixels.begin(), pixels.end());
  // Colour 7 on the two planes of 0Fh is 5: bright white; erasing gives 0.
  EXPECT_EQ(values, (std::set<uint8_t>{0, 5}));
}

TEST(SweepPattern, AnyKeyEndsItInTextModeEvenCode200) {
  for (const char* key : {"chr:200", "Esc", "a"}) {
    SCOPED_TRACE(key);
    const host::HeadlessRun run = host::RunHeadless(
        VortmixMain, {"V2"},
        mixtest::Headless(pc::Profile::Vga, std::string("1 key ") + key + "; 9 off"));
    EXPECT_EQ(run.exit_code, 0);
    // The key comes at one second and the script would stop the run at nine, so an exit before
    // three means that the key ended it.
    EXPECT_LT(mixtest::ExitTime(*run.machine), 3.0);
    EXPECT_EQ(run.machine->Mode().name, "0x03");
  }
}

// The first run is stopped while the help page waits, so its text can be read; the second sends a
// key to leave the page and goes on.
TEST(HelpPage, F1ShowsHelpThenSetsTheModeAgain) {
  {
    const host::HeadlessRun run =
        host::RunHeadless(VortmixMain, {}, mixtest::Headless(pc::Profile::Vga, "1 key F1; 2 off"));
    EXPECT_EQ(mixtest::Row(*run.machine, 0).substr(0, 30), "No help screens available yet.");
    EXPECT_EQ(mixtest::Row(*run.machine, 1).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(mixtest::Row(*run.machine, 2).substr(0, 25), "Press any key to return. ");
  }
  const host::HeadlessRun run = host::RunHeadless(
      VortmixMain, {}, mixtest::Headless(pc::Profile::Vga, "1 key F1; 2 key a; 3 off"));
  std::vector<std::string> modes = mixtest::ModesSet(*run.machine);
  // Has to be an ASSERT: with fewer than three entries, the iterator end() - 3 below would be
  // invalid.
  ASSERT_GE(modes.size(), 3u);
  modes.erase(modes.begin(), modes.end() - 3);
  EXPECT_EQ(modes,
            (std::vector<std::string>{"0x12 640x480x16", "0x03 80x25x16", "0x12 640x480x16"}));
  EXPECT_GT(mixtest::ExitTime(*run.machine), 2.9) << "the pattern went on after the help page";
  const Canvas pixels = ScreenPixels(*run.machine);
  EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; }));
}

TEST(HelpPage, SetsTheModeOfTheFirstFlagInTableOrder) {
  struct Case {
    std::vector<ModeCode> flags;
    const char* mode;
  };
  // The flags are given in an order other than the table's where it matters: E4 is listed before
  // E3, yet E3's mode 0Fh is expected. No flag at all means text mode.
  const std::vector<Case> cases = {
      {{ModeCode::V3, ModeCode::C2, ModeCode::S}, "0x06"},
      {{ModeCode::S, ModeCode::V6}, "vga13x-3"},
      {{ModeCode::VS1, ModeCode::S}, "0x6a"},
      {{ModeCode::E4, ModeCode::E3}, "0x0f"},
      {{}, "0x03"},
  };
  for (const Case& c : cases) {
    mixtest::Bench bench(pc::Profile::Svga);
    Vortmix vm(bench.machine);
    for (const ModeCode flag : c.flags) {
      vm.ModeFlag[static_cast<size_t>(flag)] = true;
    }
    // The page waits for a key and this bench has no script to send one, so the key must be queued
    // before the call.
    bench.machine.PushKey({'a', 0x1E});
    HelpPage(vm);
    EXPECT_EQ(bench.machine.Mode().name, c.mode);
    // The page has to consume the key; one left behind would reach whatever reads the keyboard
    // next.
    EXPECT_FALSE(bench.machine.KeyAvailable());
  }
}

// Checks the character pattern's screen: block characters only, four-fold
// symmetric, border untouched.
void ExpectCharacterScreen(const pc::Machine& m) {
  // In the PC character set 176 to 178 are the light, medium and dark shades, 219 is the full
  // block and 32 the space.
  const std::set<uint8_t> allowed{32, 176, 177, 178, 219};
  int blocks = 0;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const pc::TextCell cell = m.Cell(row, column);
      ASSERT_TRUE(allowed.contains(cell.ch)) << row << "," << column;
      EXPECT_EQ(cell.attr, 0x07);
      EXPECT_EQ(cell.ch, m.Cell(row, 79 - column).ch);
      EXPECT_EQ(cell.ch, m.Cell(24 - row, column).ch);
      if (row == 0 || row == 24 || column == 0 || column == 79) {
        EXPECT_EQ(cell.ch, ' ') << row << "," << column;
      }
      blocks += cell.ch != ' ';
    }
  }
  // A blank screen would pass each check above, so a minimum number of blocks is required as well.
  EXPECT_GT(blocks, 40);
}

TEST(CharacterPattern, BlocksMirroredFourWaysInsideTheBorder) {
  const host::HeadlessRun run =
      host::RunHeadless(VortmixMain, {"M"}, mixtest::Headless(pc::Profile::Vga, "5 off"));
  ExpectCharacterScreen(*run.machine);
  // Bit 5 of the cursor start register turns the hardware cursor off.
  EXPECT_NE(run.machine->Cursor().start & 0x20, 0) << "cursor hidden";
  // The PC's shade characters are among them.
  std::set<uint8_t> seen;
  for (int row = 1; row < 24; ++row) {
    for (int column = 1; column < 79; ++column) {
      seen.insert(run.machine->Cell(row, column).ch);
    }
  }
  EXPECT_EQ(seen, (std::set<uint8_t>{32, 176, 177, 178, 219}));
}

TEST(CharacterPattern, WhichKeysEndIt) {
  struct Case {
    const char* script;
    bool ends;
    bool cursor_hidden;
  };
  // Codes 59 and Esc end the pattern, while 200, which ends the sweep pattern, does not. F1 opens
  // help, and the x after it just closes the page.
  const std::vector<Case> cases = {
      {"1 key chr:59; 4 off", true, false},  // ";" has the code of F1's scan code
      {"1 key Esc; 4 off", true, false},
      {"1 key chr:200; 4 off", false, true},
      {"1 key F1; 2 key x; 4 off", false, false},  // help's mode set shows the cursor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const host::HeadlessRun run =
        host::RunHeadless(VortmixMain, {"xyz"}, mixtest::Headless(pc::Profile::Vga, c.script));
    EXPECT_EQ(run.exit_code, 0);
    const pc::Machine& m = *run.machine;
    // The keys come within two seconds and power-off at four, so an exit before three separates a
    // key that ended the run from one that was ignored.
    EXPECT_EQ(mixtest::ExitTime(m) < 3.0, c.ends);
    EXPECT_EQ((m.Cursor().start & 0x20) != 0, c.cursor_hidden);
    if (c.ends) {
      EXPECT_EQ(mixtest::Row(m, 12).find_first_not_of(' '), std::string::npos) << "cleared";
      EXPECT_EQ(m.Cursor().row, 0);
    } else {
      ExpectCharacterScreen(m);
    }
  }
}

// ---- bouncing lines ---------------------------------------------------------------

uint32_t g_bounce_seed = 0;

void BounceEntry(pc::Machine& machine) {
  Vortmix vm(machine);
  DetectCapabilities(vm);
  // Read right before the pattern starts, so that it is the tick count the pattern seeds itself
  // from. The test hands it to BounceModel after the run.
  g_bounce_seed = machine.Ticks();
  BouncingLines(vm);
}

// The moving line and eraser as the pattern's rules describe them, drawn on
// a canvas one step at a time.
struct BounceModel {
  BounceModel(pc::Machine& machine, uint32_t seed, int w, int h, int colours)
      : common(machine), width(w), height(h), colour_count(colours), canvas(size_t(w) * h, 0) {
    common.RandomState = seed;
    Start();
  }
  void Start() {
    // The order of the random draws is part of the model: elements of a braced list are evaluated
    // left to right, giving x1, y1, x2, y2 and then the speeds. Swapping any two changes the path.
    at = {RandomBelow(common, int16_t(width)), RandomBelow(common, int16_t(height)),
          RandomBelow(common, int16_t(width)), RandomBelow(common, int16_t(height))};
    // Horizontal speeds are 1 to 3 and vertical ones 1 or 2, all positive at the start.
    v = {int16_t(RandomBelow(common, 3) + 1), int16_t(RandomBelow(common, 2) + 1),
         int16_t(RandomBelow(common, 3) + 1), int16_t(RandomBelow(common, 2) + 1)};
    // With the same start and speeds, and no random numbers in Move, the eraser follows exactly
    // the line's path, only later.
    eraser = at;
    ev = v;
  }
  // Turns the speed round without pulling the coordinate back, so a point may stand outside for
  // one step. At width 320, x = 318 with speed 3 goes to 321, the speed becomes -3, and the next
  // step returns to 318. Position 0 does not turn; the first negative one does.
  void Move(std::array<int16_t, 4>* p, std::array<int16_t, 4>* vel) const {
    for (size_t i = 0; i < 4; ++i) {
      (*p)[i] = int16_t((*p)[i] + (*vel)[i]);
      const int limit = i % 2 == 0 ? width : height;
      if ((*p)[i] >= limit) {
        (*vel)[i] = int16_t(-(*vel)[i]);
      }
    }
    for (size_t i = 0; i < 4; ++i) {
      if ((*p)[i] < 0) {
        (*vel)[i] = int16_t(-(*vel)[i]);
      }
    }
  }
  void Draw(const std::array<int16_t, 4>& p, uint8_t value) {
    gfx::TraceLine(p[0], p[1], p[2], p[3], [&](int64_t x, int64_t y) {
      if (x >= 0 && y >= 0 && x < width && y < height) {
        canvas[size_t(y) * width + size_t(x)] = value;
      }
    });
  }
  // One step: the line moves and is drawn, then the eraser. `between` sees
  // the canvas with the line drawn and the eraser not yet, where a run
  // stopped in the middle of a step leaves the screen.
  void Step(const std::function<void()>& between) {
    ++steps;
    Move(&at, &v);
    history.push_back(at);
    // The colour changes before the line is drawn, so step 500 already has the next one. With four
    // colours the cycle is 1, 2, 3, 1; it skips 0, the erasing value. Two-colour screens stay at
    // 1.
    if (++colour_steps == 500 && colour_count > 2) {
      colour_steps = 0;
      colour = colour >= colour_count - 1 ? 1 : colour + 1;
    }
    Draw(at, uint8_t(colour));
    between();
    // The eraser first moves on step 500, where it clears the line of step 1, and then stays the
    // same distance behind. Holding the count at 500 keeps the condition true on each later step.
    if (++drawn >= 500) {
      drawn = 500;
      Move(&eraser, &ev);
      Draw(eraser, 0);
    }
  }
  Common common;
  int width, height, colour_count;
  std::vector<uint8_t> canvas;
  std::array<int16_t, 4> at{}, v{}, eraser{}, ev{};
  std::vector<std::array<int16_t, 4>> history;
  int steps = 0, drawn = 0, colour_steps = 0, colour = 1;
};

TEST(BouncingLines, EraserRetracesTheLineAndAtMost500Remain) {
  struct Case {
    pc::Profile profile;
    int width, height, colours;
  };
  for (const Case& c :
       {Case{pc::Profile::Cga, 320, 200, 4}, Case{pc::Profile::Hercules, 720, 348, 2},
        Case{pc::Profile::Vga, 640, 480, 16}}) {
    SCOPED_TRACE(std::string(pc::ProfileName(c.profile)));
    const host::HeadlessRun run =
        host::RunHeadless(BounceEntry, {}, mixtest::Headless(c.profile, "1.3 off"));
    const Canvas screen = ScreenPixels(*run.machine);
    ASSERT_EQ(screen.size(), size_t(c.width) * c.height);
    mixtest::Bench bench(c.profile);
    BounceModel model(bench.machine, g_bounce_seed, c.width, c.height, c.colours);
    int matched = -1;
    size_t kept = 500;  // lines on the screen: one more when stopped mid-step
    // The power-off falls at an unknown step, so the model is advanced until its canvas equals the
    // screen, either between line and eraser or after both. The loop stops right there, which
    // leaves the newest history entry as the last line on the screen.
    for (int n = 1; n <= 3000 && matched < 0; ++n) {
      model.Step([&] {
        if (model.canvas == screen) {
          matched = n;
          kept = 501;
        }
      });
      if (matched < 0 && model.canvas == screen) {
        matched = n;
      }
    }
    // At 600 steps the eraser has been at work for a while. It also guarantees more history
    // entries than `kept`, so the unsigned subtraction below cannot wrap.
    ASSERT_GE(matched, 600) << "the screen is the moving line's last steps, the eraser behind";
    // Every lit pixel lies on one of the last 500 positions of the line.
    Canvas live(screen.size(), 0);
    for (size_t i = model.history.size() - kept; i < model.history.size(); ++i) {
      const auto& p = model.history[i];
      gfx::TraceLine(p[0], p[1], p[2], p[3], [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < c.width && y < c.height) {
          live[size_t(y) * c.width + size_t(x)] = 1;
        }
      });
    }
    // Checked in one direction only: the eraser also darkens pixels where an old line crosses a
    // newer one, so a live line may have gaps.
    for (size_t i = 0; i < screen.size(); ++i) {
      ASSERT_TRUE(screen[i] == 0 || live[i] != 0) << i;
    }
  }
}

TEST(BouncingLines, WithoutGraphicsEndsSilentlyInText) {
  const host::HeadlessRun run =
      host::RunHeadless(VortmixMain, {"/L"}, mixtest::Headless(pc::Profile::Mono, "5 off"));
  EXPECT_EQ(run.exit_code, 0);
  // Well before the script's power-off at five seconds, so the program ended by itself.
  EXPECT_LT(mixtest::ExitTime(*run.machine), 1.0);
  EXPECT_EQ(run.final_text.find_first_not_of("\n "), std::string::npos);
}

}  // namespace
}  // namespace vortmix
