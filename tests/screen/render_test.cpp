/*
 * Checks the picture that screen::RenderFrame draws of a machine's text and graphics screens,
 * pixel by pixel. Each test sets up video state on a real pc::Machine with a headless host, calls
 * Render with the blink phases of text and cursor, and reads colours back with At. Render draws
 * into the one shared frame_, so At sees the latest call only. A made font with known edge pixels
 * lets a test predict which pixels are foreground.
 */
#include "screen/render.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/headless/headless.h"
#include "pc/machine.h"

namespace {

constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kYellow = 0xFFFF55;
constexpr uint32_t kLightGrey = 0xAAAAAA;
constexpr uint32_t kBlack = 0x000000;

// A font whose glyphs are easy to read back: every row of glyph N is the
// byte 81h (leftmost and 8th pixel), except blanks for 00h and 20h.
screen::Font EdgeFont() {
  screen::Font font;
  font.height = 16;
  font.glyphs.assign(256 * 16, 0x81);
  std::fill_n(font.glyphs.begin(), 16, 0);
  std::fill_n(font.glyphs.begin() + 0x20 * 16, 16, 0);
  return font;
}

class RenderTest : public ::testing::Test {
 protected:
  // The machine is given host_, which is declared before machine_ and so is built before it and
  // destroyed after it.
  RenderTest() : host_(std::vector<host::ScriptCommand>{}) {
    pc::Settings settings;
    settings.speed = 0;
    machine_ = std::make_unique<pc::Machine>(settings, std::vector<std::string>{}, host_);
  }

  uint32_t At(int x, int y) const {
    return frame_.pixels[static_cast<size_t>(y) * frame_.width + x];
  }
  void Render(bool text_on, bool cursor_on) {
    screen::RenderFrame(*machine_, font_, text_on, cursor_on, &frame_);
  }

  host::HeadlessHost host_;
  std::unique_ptr<pc::Machine> machine_;
  screen::Font font_ = EdgeFont();
  screen::Frame frame_;
};

TEST_F(RenderTest, TextCellsAreNineBySixteenInTheirColours) {
  machine_->SetVideoMode(3);
  // Start bit 5 hides the cursor, so that it can't colour the cells under test.
  machine_->SetCursorShape(0x20, 0);
  machine_->SetCell(0, 0, {'A', 0x1E});
  machine_->SetCell(0, 1, {'B', 0x07});
  Render(true, true);
  // 80 columns of 9 pixels and 25 rows of 16.
  ASSERT_EQ(frame_.width, 720);
  ASSERT_EQ(frame_.height, 400);
  for (int y : {0, 15}) {
    EXPECT_EQ(At(0, y), kYellow);
    EXPECT_EQ(At(1, y), kBlue);
    EXPECT_EQ(At(7, y), kYellow);
    EXPECT_EQ(At(8, y), kBlue) << "9th column of an ordinary character is background";
    EXPECT_EQ(At(9, y), kLightGrey) << "next cell starts at x 9";
    EXPECT_EQ(At(10, y), kBlack);
  }
}

TEST_F(RenderTest, LineGraphicsExtendIntoTheNinthColumn) {
  machine_->SetVideoMode(3);
  machine_->SetCursorShape(0x20, 0);
  // The extending range is C0h to DFh: both its ends are tried, and the characters just outside
  // them.
  const struct {
    uint8_t ch;
    bool extends;
  } cases[] = {{0xBF, false}, {0xC0, true}, {0xC4, true}, {0xDF, true}, {0xE0, false}};
  for (int i = 0; i < 5; ++i) {
    machine_->SetCell(1, i, {cases[i].ch, 0x07});
  }
  Render(true, true);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(At(i * 9 + 8, 16 + 5), cases[i].extends ? kLightGrey : kBlack) << int{cases[i].ch};
  }
}

TEST_F(RenderTest, BlinkBitBlinksTheForegroundOverADarkBackground) {
  machine_->SetVideoMode(3);
  machine_->SetCursorShape(0x20, 0);
  machine_->SetCell(0, 0, {'X', 0x9E});  // blink, yellow on blue
  // With bit 7 taken for blinking, only bits 4-6 give the background: F0h has background 7, light
  // grey, not 15.
  machine_->SetCell(0, 1, {'X', 0xF0});  // blink, black on light grey (not white)
  Render(true, true);
  EXPECT_EQ(At(0, 3), kYellow);
  EXPECT_EQ(At(1, 3), kBlue);
  EXPECT_EQ(At(10, 3), kLightGrey);
  EXPECT_EQ(At(9, 3), kBlack);
  // In the off phase the glyph's lit pixels take the background colour: x 0 turns from yellow to
  // blue.
  Render(false, true);
  EXPECT_EQ(At(0, 3), kBlue);
  EXPECT_EQ(At(9, 3), kLightGrey);
}

TEST_F(RenderTest, CursorIsABlockOfItsScanLines) {
  machine_->SetVideoMode(3);
  machine_->SetCell(2, 3, {' ', 0x1E});
  machine_->SetCursorPosition(2, 3);
  // The middle of a blank cell, where the font lights nothing, so yellow can only come from the
  // cursor.
  const int x = 3 * 9 + 4;
  const int top = 2 * 16;
  // The BIOS shape 6-7 of eight lines is lines 12-15 of sixteen, in the cell's foreground.
  machine_->SetCursorShape(6, 7);
  Render(true, true);
  EXPECT_EQ(At(x, top + 11), kBlue);
  EXPECT_EQ(At(x, top + 12), kYellow);
  EXPECT_EQ(At(x, top + 15), kYellow);
  EXPECT_EQ(At(3 * 9 + 8, top + 15), kYellow) << "all nine columns";
  Render(true, false);
  EXPECT_EQ(At(x, top + 12), kBlue) << "blink phase off";
  machine_->SetCursorShape(0, 7);
  Render(true, true);
  EXPECT_EQ(At(x, top), kYellow);
  machine_->SetCursorShape(0x20, 7);
  Render(true, true);
  EXPECT_EQ(At(x, top + 14), kBlue) << "start bit 5 hides it";
}

TEST_F(RenderTest, FortyColumnModesKeepNineBySixteenCells) {
  machine_->SetVideoMode(1);
  Render(true, true);
  // 40 columns of 9 pixels: half the width of mode 3 at the same height.
  EXPECT_EQ(frame_.width, 360);
  EXPECT_EQ(frame_.height, 400);
}

TEST_F(RenderTest, GraphicsPixelsShowThroughTheDacAndPalette) {
  machine_->SetVideoMode(0x13);
  machine_->SetDac(200, {63, 32, 0});
  // One byte a pixel, row by row: this is x 7, y 5. DAC levels run from 0 to 63 and widen to eight
  // bits, so 63 shows as FFh and 32 as 82h.
  machine_->Graphics().pixels[5 * 320 + 7] = 200;
  Render(true, true);
  ASSERT_EQ(frame_.width, 320);
  ASSERT_EQ(frame_.height, 200);
  EXPECT_EQ(At(7, 5), 0xFF8200u);
  EXPECT_EQ(At(8, 5), kBlack);

  // 16-colour modes go through the palette registers first.
  machine_->SetVideoMode(0x12);
  machine_->SetPaletteRegister(3, 0x3F);  // colour 3 shows as DAC 63 (white)
  machine_->Graphics().pixels[0] = 3;
  Render(true, true);
  EXPECT_EQ(At(0, 0), 0xFFFFFFu);
}

}  // namespace

namespace {

// The window sleeps through blink phases when ScreenBlinks says nothing
// blinks: it must agree with what the two phases render.
TEST_F(RenderTest, ScreenBlinksExactlyWhenThePhasesRenderDifferently) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint8_t cursor_start, cursor_row;
    uint8_t attr;  // of an 'A' at row 1, column 1
    bool blinks;
  };
  // Attribute 80h blinks black on black, so both phases look alike and nothing counts as blinking.
  // Row 30 lies past the 25 rows of mode 3, where the cursor can't be seen.
  const Case cases[] = {
      {"cursor shown", 3, 6, 0, 0x07, true},
      {"cursor hidden", 3, 0x20, 0, 0x07, false},
      {"cursor below the screen", 3, 6, 30, 0x07, false},
      {"a blinking cell", 3, 0x20, 0, 0x8E, true},
      {"a blinking cell that shows nothing", 3, 0x20, 0, 0x80, false},
      {"monochrome cursor", 7, 11, 0, 0x07, true},
      {"graphics", 0x13, 6, 0, 0x07, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine_->SetVideoMode(c.mode);
    machine_->SetCell(1, 1, {'A', c.attr});
    machine_->SetCursorShape(c.cursor_start, 12);
    machine_->SetCursorPosition(c.cursor_row, 0);
    Render(true, true);
    // A copy, since the next Render overwrites frame_.
    const std::vector<uint32_t> on = frame_.pixels;
    Render(false, false);
    // The rendered phases are held against the table first, then ScreenBlinks against the same
    // answer, so a failure tells which of the two is off.
    EXPECT_EQ(on != frame_.pixels, c.blinks);
    EXPECT_EQ(screen::ScreenBlinks(*machine_), c.blinks);
  }
}

}  // namespace
