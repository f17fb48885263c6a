/*
 * Checks the terminal display piece by piece on strings and hand-given times, with no terminal
 * opened. On the way out, a text screen or a graphics frame becomes a grid of cells, and a writer
 * that remembers the last grid turns it into escape sequences, compared here byte for byte. On the
 * way in, one parser picks the terminal's answers out of the input and a decoder turns bytes into
 * BIOS keys. Both keep state between calls, so the order of feeding, asking and finishing matters,
 * and the decoder's clock is a plain argument, so no test sleeps.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/terminal/detect.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/screen.h"
#include "pc/keys.h"

namespace {

using host::term::Cell;
using host::term::Grid;

// Indexed by half an attribute byte: the low four bits give the foreground, the high ones the
// background. 1Eh is therefore entry 14 (FFFF55h, yellow) on entry 1 (0000AAh, blue), which the
// writer sends as 255;255;85 and 0;0;170.
constexpr std::array<uint32_t, 16> kColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Fills the grid row by row, so `bytes` must hold columns * rows characters: nothing here pads or
// checks it. The cursor keeps the grid's defaults.
Grid TextGrid(int columns, int rows, std::string_view bytes, uint8_t attr) {
  Grid grid;
  grid.columns = columns;
  grid.rows = rows;
  for (char c : bytes) {
    // The cast keeps codes above 7Fh positive where char is signed; C9h must arrive as 201. The
    // final false asks for colour rather than monochrome attributes.
    grid.cells.push_back(host::term::TextCell(static_cast<uint8_t>(c), attr, kColours, false));
  }
  return grid;
}

// Every Esc the writer sends opens a CSI sequence; none comes from a cell.
void ExpectOnlyControlSequences(const std::string& out) {
  // The bytes of a UTF-8 glyph are 80h or more and pass as unsigned values; a raw 0Dh or 00h from
  // a cell would fail.
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<uint8_t>(out[i]);
    if (c == 0x1B) {
      // A fatal assertion leaves only this helper, not the calling test; it also keeps the look at
      // i + 1 inside the string.
      ASSERT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[') << "at " << i;
    } else {
      EXPECT_TRUE(c >= 0x20 || c == 0x07) << "raw control byte " << int{c} << " at " << i;
    }
  }
}

// Codes below 20h and 7Fh must come out as their PC glyphs, because sent raw they would steer the
// terminal; NUL becomes a blank. The explicit length 6 is needed since the text contains a NUL.
// All six cells share one attribute, so the colours are sent once and the second row needs only a
// cursor move.
TEST(TerminalScreen, SmallScreenComesOutAsGlyphsAndColours) {
  // 3 x 2 cells: "A", Esc, "╔" / NUL, 7Fh, 0Dh; yellow on blue.
  const Grid grid = TextGrid(3, 2, std::string_view("A\x1b\xC9\0\x7F\r", 6), 0x1E);
  host::term::ScreenWriter writer(host::term::ColourMode::TrueColour);
  std::string out;
  writer.Update(grid, &out);
  EXPECT_EQ(out,
            "\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1H\x1b[0;38;2;255;255;85;48;2;0;0;170mA←╔"
            "\x1b[2;1H ⌂♪\x1b[?25l");
  ExpectOnlyControlSequences(out);
}

// The longest wording that fits is taken. The first is 70 characters, so it fits 80 but not 60;
// the second is 33, too long for 25; the third is exactly 25, which still counts as fitting; the
// fourth is 12, within 14.
TEST(TerminalScreen, SizeNoticeFitsTheTerminalsWidth) {
  const std::pair<int, std::string> cases[] = {
      {80, "The screen is 132 x 43, the terminal 80 x 20: enlarge it to see it all"},
      {60, "132 x 43 needed, terminal 60 x 20"},
      {25, "132x43 needed, have 25x20"},
      {14, "132x43>14x20"},
      {5, "132x43>5x20"},  // nothing shorter says it: cut by the grid
  };
  for (const auto& [width, text] : cases) {
    EXPECT_EQ(host::term::SizeNoticeText(132, 43, width, 20), text) << width;
  }
}

// The writer compares with the grid of its previous Update, so one writer must live through the
// whole test. The cursor is on row 1, column 2, counted from 0.
TEST(TerminalScreen, OnlyChangedCellsAreRedrawn) {
  Grid grid = TextGrid(4, 2, "abcdefgh", 0x07);
  grid.cursor = {true, 1, 2, false};
  host::term::ScreenWriter writer(host::term::ColourMode::TrueColour);
  std::string out;
  writer.Update(grid, &out);
  out.clear();
  writer.Update(grid, &out);
  EXPECT_EQ(out, "") << "an unchanged screen writes nothing";

  grid.cells[5] = host::term::TextCell('X', 0x4F, kColours, false);  // row 1, column 1
  writer.Update(grid, &out);
  // The single changed cell is addressed from 1, hence 2;2. No second move follows the X: printing
  // it leaves the terminal's cursor one column on, just where the grid wants it.
  EXPECT_EQ(out, "\x1b[?25l\x1b[2;2H\x1b[0;38;2;255;255;255;48;2;170;0;0mX\x1b[4 q\x1b[?25h");

  out.clear();
  // Makes the writer forget what it has drawn, so the next Update clears the screen and sends even
  // the cells that did not change, such as the first row.
  writer.Invalidate();
  writer.Update(grid, &out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("abcd"), std::string::npos);
}

// 9Ch splits into the blink bit, background 1 and foreground 12, which gives 5, 44 and 91 in the
// sequence.
TEST(TerminalScreen, AttributesAndSixteenColourTerminals) {
  // Blink bit: foreground blinks over background 0-7; 16-colour terminals
  // get ANSI numbers (PC blue 1 is ANSI 4, PC bright red 12 is ANSI 91).
  const Grid grid = TextGrid(1, 1, "x", 0x9C);
  host::term::ScreenWriter writer(host::term::ColourMode::Ansi16);
  std::string out;
  writer.Update(grid, &out);
  EXPECT_NE(out.find("\x1b[0;5;91;44mx"), std::string::npos) << out;

  // In monochrome the attribute is not a pair of palette entries: 01h, blue on black in colour,
  // means underlined normal text here, and 70h means black on grey.
  const Cell mono_underline = host::term::TextCell('u', 0x01, kColours, true);
  EXPECT_TRUE(mono_underline.underline);
  EXPECT_EQ(mono_underline.fg, 0xAAAAAAu);
  const Cell mono_reverse = host::term::TextCell('r', 0x70, kColours, true);
  EXPECT_EQ(mono_reverse.fg, 0u);
  EXPECT_EQ(mono_reverse.bg, 0xAAAAAAu);
}

// One cell shows two pixels, the upper as foreground and the lower as background. Here each of
// them averages a block of 2 x 3 frame pixels, so the red half and the blue half meet inside a
// single cell row.
TEST(TerminalScreen, GraphicsAsHalfBlocksScaledToTheTerminal) {
  // 8 x 6 frame: top half red, bottom half blue, a white column at x 0.
  screen::Frame frame{8, 6, std::vector<uint32_t>(48)};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      frame.pixels[y * 8 + x] = x == 0 ? 0xFFFFFF : y < 3 ? 0xFF0000 : 0x0000FF;
    }
  }
  Grid grid;
  // A 4 x 2 terminal: the 4:3 picture is 4 x 2 half-cell pixels, one cell row.
  host::term::FrameToHalfBlocks(frame, 4, 2, &grid);
  ASSERT_EQ(grid.cells.size(), 4u);
  // Cell 1 covers frame columns 2 and 3, clear of the white column, so its colours are unmixed.
  // Cell 0 mixes one white and one red column: green and blue are half of FFh, rounded up to 80h.
  const Cell& first = grid.cells[1];
  EXPECT_EQ(first.ch, U'▀');
  EXPECT_EQ(first.fg, 0xFF0000u);  // upper pixel
  EXPECT_EQ(first.bg, 0x0000FFu);  // lower pixel
  // Column 0 averages the white column with red: FF8080h.
  EXPECT_EQ(grid.cells[0].fg, 0xFF8080u);
  // The row below the picture is left blank: the grid is the picture.
  EXPECT_EQ(grid.rows, 1);
  EXPECT_EQ(grid.top, 0);
  EXPECT_EQ(grid.left, 0);
  EXPECT_FALSE(grid.cursor.visible);
}

// Half-block pixels count as square, so 80 x 30 cells are 80 x 60 of them. A 320 x 200 mode with
// square pixels is then 80 x 50, or 25 rows, and the 5 spare rows leave top at 2, rounded down. In
// 4:3, 720 x 348 in 120 x 80 is limited by the height: 80 * 4 / 3 rounds to 107 columns, and 13
// spare columns give left 6.
TEST(TerminalScreen, HalfBlocksTakeTheDisplayShape) {
  // The picture in half-block pixels (two a cell) is the letterbox of the
  // mode's shape in the terminal, as every display fits it.
  struct Case {
    int width, height;  // the mode
    int columns, rows;  // the terminal
    pc::Aspect aspect;
    int grid_columns, grid_rows, left, top;
  };
  const Case cases[] = {
      {320, 200, 80, 30, pc::Aspect::FourThree, 80, 30, 0, 0},
      {320, 200, 80, 30, pc::Aspect::Square, 80, 25, 0, 2},
      {720, 348, 120, 40, pc::Aspect::FourThree, 107, 40, 6, 0},
      {720, 348, 120, 40, pc::Aspect::Square, 120, 29, 0, 5},
      // No more half-block pixels than the mode has pixels.
      {8, 6, 40, 40, pc::Aspect::FourThree, 8, 3, 16, 18},
      {16, 6, 40, 40, pc::Aspect::Square, 16, 3, 12, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.columns << "x"
                                    << c.rows << " " << pc::AspectName(c.aspect));
    const screen::Frame frame{c.width, c.height,
                              std::vector<uint32_t>(static_cast<size_t>(c.width) * c.height, 0x55)};
    Grid grid;
    host::term::FrameToHalfBlocks(frame, c.columns, c.rows, &grid, c.aspect);
    EXPECT_EQ(grid.columns, c.grid_columns);
    EXPECT_EQ(grid.rows, c.grid_rows);
    EXPECT_EQ(grid.left, c.left);
    EXPECT_EQ(grid.top, c.top);
    ASSERT_EQ(grid.cells.size(), static_cast<size_t>(grid.columns) * grid.rows);
    // In a frame of one colour the averaging changes nothing, so the lower half of the last cell
    // shows whether the picture reaches its bottom right corner.
    EXPECT_EQ(grid.cells.back().bg, 0x55u);
  }
}

// A non-zero setting wins over everything the environment says. With 0, COLORTERM's truecolor or
// 24bit or the rgb flag gives full colour; after that the colour count decides, and without a
// terminfo entry the name does. The linux terminal stays at 16 colours though 256 are reported.
TEST(TerminalColours, DepthFollowsTheEnvironmentAndEachDepthHasItsSequence) {
  using host::term::ColourMode;
  struct Case {
    // 0 leaves the choice to the environment; 24, 256, 16 and 2 force a depth.
    int setting;
    std::string_view term, colorterm;
    bool rgb;
    int colours;
    // False when the terminal has no terminfo entry; `colours` then says nothing.
    bool found;
    ColourMode mode;
    std::string_view sgr;  // yellow on blue as the writer sends it
  };
  const Case cases[] = {
      {0, "xterm-256color", "truecolor", false, 256, true, ColourMode::TrueColour,
       "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0, "foot", "24bit", false, 256, true, ColourMode::TrueColour, ""},
      {0, "xterm-direct", "", true, 16777216, true, ColourMode::TrueColour, ""},
      {0, "xterm-256color", "", false, 256, true, ColourMode::Indexed256,
       "\x1b[0;38;5;227;48;5;19m"},
      {0, "tmux-256color", "yes", false, 256, true, ColourMode::Indexed256, ""},
      {0, "xterm", "", false, 8, true, ColourMode::Ansi16, "\x1b[0;93;44m"},
      {0, "linux", "", false, 256, true, ColourMode::Ansi16, ""},
      {0, "vt100", "", false, -1, true, ColourMode::Mono, "\x1b[0m"},
      {0, "foo-256color", "", false, 0, false, ColourMode::Indexed256, ""},
      {0, "foo", "", false, 0, false, ColourMode::Ansi16, ""},
      {24, "vt100", "", false, -1, true, ColourMode::TrueColour, ""},
      {256, "xterm", "truecolor", true, 8, true, ColourMode::Indexed256, ""},
      {16, "xterm-direct", "truecolor", true, 0, true, ColourMode::Ansi16, ""},
      {2, "xterm-256color", "truecolor", false, 256, true, ColourMode::Mono, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + std::string(c.colorterm) + " " +
                 std::to_string(c.setting));
    const ColourMode mode =
        host::term::ChooseColourMode(c.setting, c.term, c.colorterm, c.rgb, c.colours, c.found);
    EXPECT_EQ(mode, c.mode);
    // An empty `sgr` means that only the chosen mode is checked in that case.
    if (!c.sgr.empty()) {
      host::term::ScreenWriter writer(mode);
      std::string out;
      writer.Update(TextGrid(1, 1, "x", 0x1E), &out);
      EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1H" + std::string(c.sgr) + "x\x1b[?25l");
    }
  }
}

// The expected 256-colour indexes start at 16, so black is 16 and not 0. 5F875Fh is steps 1, 2, 1
// of the colour cube: 16 + 36 + 12 + 1 = 65. 808080h is matched exactly by grey 244. Among the PC
// colours it is 42 per channel from AAAAAAh and 43 from 555555h, so it goes to 7.
TEST(TerminalColours, NearestOfTheCubeTheGreysAndThePcColours) {
  struct Case {
    uint32_t rgb;
    int indexed, pc;
  };
  const Case cases[] = {
      {0x000000, 16, 0},  {0xFFFFFF, 231, 15}, {0x808080, 244, 7}, {0xAA5500, 130, 6},
      {0x121212, 233, 0}, {0xFF0000, 196, 4},  {0x5555FF, 63, 9},  {0xEEEEEE, 255, 15},
      {0x00AAAA, 37, 3},  {0x5F875F, 65, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(host::term::Nearest256(c.rgb), c.indexed);
    EXPECT_EQ(host::term::NearestPcColour(c.rgb), c.pc);
  }
  // Two colours: a light background is shown reversed, whatever the pair.
  host::term::ScreenWriter writer(host::term::ColourMode::Mono);
  std::string out;
  writer.Update(TextGrid(2, 1, "ab", 0x70), &out);
  EXPECT_NE(out.find("\x1b[0;7mab"), std::string::npos) << out;
}

// The device attributes answer, ending in c, is what sets done. Sixel is parameter 4 anywhere but
// first, where the number is the terminal's class. The size answer gives height before width, and
// a zero, missing or oversized value leaves both at 0.
TEST(TerminalReplies, PixelGraphicsAndSizeFromTheAnswersKeysKept) {
  struct Case {
    std::string_view name;
    std::string bytes;
    bool done, sixel, kitty;
    int width, height;
    // What must be passed on as typed input: everything that is not a recognised answer, in its
    // original order.
    std::string other;
  };
  const Case cases[] = {
      {"xterm vt340", "\x1b[4;768;1024t\x1b[?63;1;2;4;6;9;15;22c", true, true, false, 1024, 768,
       ""},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, true, 0, 0, ""},
      {"kitty refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;22c", true, false, false, 0, 0,
       ""},
      {"class 4 is no sixel", "\x1b[?4c", true, false, false, 0, 0, ""},
      {"keys meanwhile", "a\x1b[A\x1bx\x1b[?1;2c\x1b[1", true, false, false, 0, 0,
       "a\x1b[A\x1bx\x1b[1"},
      {"silent", "", false, false, false, 0, 0, ""},
      {"bad size", "\x1b[4;0;99999999t\x1b[4;;t", false, false, false, 0, 0, ""},
      {"endless", "\x1b_G" + std::string(300, 'A'), false, false, false, 0, 0,
       "\x1b_G" + std::string(300, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::term::ReplyParser parser;
    std::string other;
    for (char b : c.bytes) {  // answers arrive in pieces
      parser.Feed(std::string_view(&b, 1), &other);
    }
    // Gives up waiting for the end of a sequence and hands the held bytes to `other`; without it
    // the final "\x1b[1" of the keys case would be lost.
    parser.Finish(&other);
    EXPECT_EQ(parser.done(), c.done);
    EXPECT_EQ(parser.sixel(), c.sixel);
    EXPECT_EQ(parser.kitty(), c.kitty);
    EXPECT_EQ(parser.area_width(), c.width);
    EXPECT_EQ(parser.area_height(), c.height);
    EXPECT_EQ(other, c.other);
  }
}

// The device attributes request goes last because its answer ends the wait: the earlier questions
// should be answered by then. Either the tmux flag or a screen or tmux terminal name is enough to
// leave the kitty query out.
TEST(TerminalReplies, MultiplexersAreNotAskedKittysQuery) {
  const std::string full = host::term::PixelQuery("xterm-kitty", false);
  EXPECT_EQ(full.substr(0, 3), "\x1b_G");
  EXPECT_EQ(full.substr(full.size() - 3), "\x1b[c") << "device attributes last";
  for (const auto& [term, tmux] : {std::pair{"xterm-256color", true}, std::pair{"screen", false},
                                   std::pair{"tmux-256color", false}}) {
    EXPECT_EQ(host::term::PixelQuery(term, tmux), "\x1b[14t\x1b[c") << term;
  }
}

// Times are in microseconds. The cut after five bytes falls inside each answer, so the decoder has
// to remember across reads that it is in the middle of one.
TEST(TerminalKeys, LateAnswersOfTheTerminalAreNoKeys) {
  // A kitty, DCS or OSC answer that came after the query's time-out is
  // dropped whole; the key after it comes through.
  for (const std::string answer :
       {"\x1b_Gi=31;OK\x1b\\", "\x1bP1$r0m\x1b\\", "\x1b]11;rgb:0000/0000/0000\a", "\x1b[?62;4c"}) {
    SCOPED_TRACE(answer.substr(1));
    host::term::KeyDecoder decoder;
    decoder.Feed(answer.substr(0, 5), 1000);  // in two reads
    EXPECT_FALSE(decoder.Next(1000).has_value());
    decoder.Feed(answer.substr(5) + "x", 1001);
    std::optional<host::term::Decoded> key = decoder.Next(1001);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->key.ascii, 'x');
    EXPECT_FALSE(decoder.Next(1001).has_value());
  }
  // Alt+_ alone is still Alt+_ once the Esc timeout has passed.
  host::term::KeyDecoder decoder;
  // These two bytes also open a kitty answer, so the decoder cannot tell which it has until the
  // timeout passes; reaching it exactly is enough.
  decoder.Feed("\x1b_", 1000);
  EXPECT_FALSE(decoder.Next(1000).has_value());
  std::optional<host::term::Decoded> alt = decoder.Next(1000 + host::term::kEscapeTimeoutUs);
  ASSERT_TRUE(alt.has_value());
  EXPECT_EQ(alt->key.scan, pc::BiosCharKey('_', pc::Modifier::Alt).scan);
  EXPECT_FALSE(decoder.Next(1000 + host::term::kEscapeTimeoutUs).has_value());
}

// What one key press sends and the BIOS key it must become. `ascii` is 0 for keys without a
// character, and `scan` is 0 for characters that only a code page offers, such as 82h.
struct KeyCase {
  std::string bytes;
  uint8_t ascii;
  uint8_t scan;
};

// The number after the semicolon is one more than the modifier bits: 2 is Shift, 3 Alt, 5 Ctrl, so
// "\x1b[1;5D" is Ctrl+Left, scan 73h.
TEST(TerminalKeys, SequencesAndBytesBecomeBiosKeys) {
  const KeyCase cases[] = {
      {"a", 'a', 0x1E},      {"\r", 0x0D, 0x1C},        {"\x7f", 0x08, 0x0E},
      {"\t", 0x09, 0x0F},    {"\x01", 0x01, 0x1E},      {"\x1b[A", 0, 0x48},
      {"\x1bOB", 0, 0x50},   {"\x1b[1;5D", 0, 0x73},    {"\x1b[1;2P", 0, 0x54},
      {"\x1b[15~", 0, 0x3F}, {"\x1b[24;3~", 0, 0x8C},   {"\x1b[5;5~", 0, 0x84},
      {"\x1b[Z", 0, 0x0F},   {"\x1b[[A", 0, 0x3B},      {"\x1bx", 0, 0x2D},
      {"\xc3\xa9", 0x82, 0}, {"\xe2\x96\x91", 0xB0, 0}, {"\x1b[3~", 0, 0x53},
  };
  for (const KeyCase& c : cases) {
    host::term::KeyDecoder decoder;
    decoder.Feed(c.bytes, 0);
    // Asked at the very time of feeding, so a complete sequence must not wait for the timeout; the
    // second call shows that no byte of it is left over as another key.
    std::optional<host::term::Decoded> key = decoder.Next(0);
    ASSERT_TRUE(key.has_value()) << c.bytes;
    EXPECT_EQ(key->key.ascii, c.ascii) << c.bytes;
    EXPECT_EQ(key->key.scan, c.scan) << c.bytes;
    EXPECT_FALSE(decoder.Next(0).has_value()) << c.bytes;
  }
}

TEST(TerminalKeys, LoneEscWaitsForTheTimeoutAndTerminfoWins) {
  host::term::KeyDecoder decoder({{"\x1b[[B", pc::Key{0, 0x3C}}, {"\x1bOw", pc::Key{0, 0x99}}});
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.Next(1000).has_value());
  // While an Esc is pending, the deadline tells the caller when to ask again; once nothing is
  // pending there is none.
  ASSERT_TRUE(decoder.Deadline().has_value());
  std::optional<host::term::Decoded> esc = decoder.Next(1000 + host::term::kEscapeTimeoutUs);
  ASSERT_TRUE(esc.has_value());
  EXPECT_EQ(esc->key.ascii, 0x1B);
  EXPECT_EQ(esc->key.scan, 0x01);

  // A sequence split across reads is put together.
  decoder.Feed("\x1bO", 5000);
  // "\x1bO" is the start of a listed sequence and could also be Alt+O, so no key is given yet.
  EXPECT_FALSE(decoder.Next(5001).has_value());
  decoder.Feed("w", 5002);
  std::optional<host::term::Decoded> listed = decoder.Next(5002);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->key.scan, 0x99);

  // An Esc behind bytes that make no key is resolved one timeout after it
  // came, even when the decoder is first asked late; a byte that starts no
  // character does not wait for a tail.
  decoder.Feed("\xff\xff\xc3\x1b", 7000);
  // FFh starts no UTF-8 character, and C3h needs a following byte that Esc is not, so those three
  // give nothing and only the Esc stays pending.
  EXPECT_FALSE(decoder.Next(7000).has_value());
  std::optional<host::term::Decoded> late = decoder.Next(7000 + host::term::kEscapeTimeoutUs);
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->key.scan, 0x01);
  EXPECT_FALSE(decoder.Deadline().has_value());

  // Ctrl+C is the break, not a key; an unknown sequence is dropped whole.
  decoder.Feed("\x1b[99~\x03q", 9000);
  // One read held an unknown sequence, the break and a key; each call to Next returns one result,
  // in the order typed, and the break does not discard the q behind it.
  std::optional<host::term::Decoded> brk = decoder.Next(9000);
  ASSERT_TRUE(brk.has_value());
  EXPECT_EQ(brk->kind, host::term::Decoded::Kind::Break);
  std::optional<host::term::Decoded> q = decoder.Next(9000);
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->key.ascii, 'q');
}

}  // namespace
