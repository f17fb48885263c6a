// The ANSI renderer: tokens as a table of inputs and resulting cells,
// attributes and cursor; wrapping and scrolling; whole files; and the
// attribute and bold state that outlive a display.
#include "vortmix/ansi.h"

#include <gtest/gtest.h>

#include "picture_fixtures.h"

namespace vortmix_test {
namespace {

// Feeds escape-sequence text to the renderer on a headless VGA machine and compares the whole
// screen afterwards, not just the cells a case is about. Cells gathers the screen into runs of
// equal attribute, and Describe turns found and expected runs into strings, so a mismatch prints
// as readable text. The token cases call RenderLine from a chosen cursor position, while the
// display cases write files to a temporary directory and go through AnsiDisplay. Rows and columns
// count from 0, and the attribute byte holds the background in its high half. Colour and bold live
// in the Vortmix object, so a test that wants them carried over must keep using the same one.
struct Cell {
  int row, column;
  std::string text;
  uint8_t attr;
};

struct TokenCase {
  const char* what;
  int row, column;  // cursor before
  std::string line;
  std::vector<Cell> cells;  // text expected on the screen (all else blank)
  int end_row, end_column;  // cursor after
};

constexpr char kE = '\x1b';
// Puts the escape character in front of one token; several tokens are joined with +, as in
// E("[3C") + E("[0mZ").
std::string E(const std::string& rest) {
  return std::string(1, kE) + rest;
}

// The screen's non-blank cells as runs, row by row.
std::vector<Cell> Cells(const pc::Machine& m) {
  std::vector<Cell> cells;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const pc::TextCell cell = m.Cell(r, c);
      // Only a space in attribute 7 counts as blank. A space left in any other colour is kept as a
      // cell, so a clear in the wrong colour makes a test fail.
      if (cell.ch == ' ' && cell.attr == 7) {
        continue;
      }
      // Fetched anew for each cell, because push_back may move the vector's elements and leave an
      // older pointer dangling.
      Cell* last = cells.empty() ? nullptr : &cells.back();
      // A run grows only on the same row, in the very next column and in the same attribute. Text
      // that wraps therefore gives two runs: ABCD from column 78 becomes AB on row 0 and CD on row
      // 1.
      if (last != nullptr && last->row == r &&
          last->column + static_cast<int>(last->text.size()) == c && last->attr == cell.attr) {
        last->text.push_back(static_cast<char>(cell.ch));
      } else {
        cells.push_back({r, c, std::string(1, static_cast<char>(cell.ch)), cell.attr});
      }
    }
  }
  return cells;
}

// Cell has no equality operator, so the tests compare these strings. Attributes appear in decimal:
// 0x1E prints as 30.
std::string Describe(const std::vector<Cell>& cells) {
  std::string s;
  for (const Cell& c : cells) {
    s += "(" + std::to_string(c.row) + "," + std::to_string(c.column) + " \"" + c.text + "\" " +
         std::to_string(c.attr) + ") ";
  }
  return s;
}

TEST(RenderToken, TokensGiveTheirCellsAttributesAndCursor) {
  std::string tokens;  // longer than a file's line can be
  // Thirty tokens of five characters make 150. The letters start again after z, so the expected
  // run ends in abcd and the cursor in column 30.
  for (int i = 0; i < 30; ++i) {
    tokens += E("[0m") + static_cast<char>('a' + i % 26);
  }
  // The attributes follow from the order of the codes. In the first case bold comes before 33, so
  // brown 6 becomes yellow 14, and 44 adds blue as 0x10, giving 0x1E. With 34 before 1 the blue is
  // lost and X comes out as 0x0F. Downward moves by a count stop at row 23, yet a position can
  // reach row 24.
  const TokenCase cases[] = {
      {"bold, yellow on blue", 0, 0, E("[1;33;44mHello"), {{0, 0, "Hello", 0x1E}}, 0, 5},
      {"33 is brown", 0, 0, E("[33mX"), {{0, 0, "X", 0x06}}, 0, 1},
      {"reset, bold, blue", 0, 0, E("[0;1;34mX"), {{0, 0, "X", 0x09}}, 0, 1},
      {"bold applies to colours after it", 0, 0, E("[34;1mX"), {{0, 0, "X", 0x0F}}, 0, 1},
      {"leading zeros do nothing", 0, 0, E("[01;031;32mX"), {{0, 0, "X", 0x02}}, 0, 1},
      {"empty first parameter", 0, 0, E("[;35mX"), {{0, 0, "X", 0x05}}, 0, 1},
      {"empty parameter ends the list", 0, 0, E("[31;;44mX"), {{0, 0, "X", 0x04}}, 0, 1},
      {"unknown codes do nothing", 0, 0, E("[4;5;7;39;49mX"), {{0, 0, "X", 0x07}}, 0, 1},
      {"43 is brown, 47 grey",
       0,
       0,
       E("[30;43mX") + E("[47mY"),
       {{0, 0, "X", 0x60}, {0, 1, "Y", 0x70}},
       0,
       2},
      {"tail after m keeps its letters", 0, 0, E("[32mAB[5C"), {{0, 0, "AB[5C", 0x02}}, 0, 5},
      {"down 5 stops at row 23", 22, 4, E("[5B"), {}, 23, 4},
      {"up 5 stops at row 0", 2, 4, E("[5A"), {}, 0, 4},
      {"up 0 stays on row 24", 24, 4, E("[0A"), {}, 24, 4},
      {"up 0 stays on row 10", 10, 4, E("[0A"), {}, 10, 4},
      {"up 0 with a tail on row 24", 24, 3, E("[0AZ"), {{24, 3, "Z", 0x07}}, 24, 4},
      {"down 0 on row 24 stops at row 23", 24, 4, E("[0B"), {}, 23, 4},
      {"right 90 stops at column 79", 3, 0, E("[90C"), {}, 3, 79},
      {"left 9 stops at column 0", 3, 5, E("[9D"), {}, 3, 0},
      {"position", 0, 0, E("[10;20HX"), {{9, 19, "X", 0x07}}, 9, 20},
      {"move then the next token's text", 0, 0, E("[3C") + E("[0mZ"), {{0, 3, "Z", 0x07}}, 0, 4},
      {"down by one with a tail", 5, 5, E("[BXY"), {{6, 5, "XY", 0x07}}, 6, 7},
      {"down by one stops at row 23", 23, 0, E("[B"), {}, 23, 0},
      {"right by one with a tail", 5, 5, E("[CZ"), {{5, 6, "Z", 0x07}}, 5, 7},
      {"up with a tail", 5, 5, E("[2AUP"), {{3, 5, "UP", 0x07}}, 3, 7},
      {"restore prints its tail", 4, 4, E("[uABC"), {{4, 4, "ABC", 0x07}}, 4, 7},
      {"text before the first ESC is not shown", 0, 0, "Hi" + E("[0mA"), {{0, 0, "A", 0x07}}, 0, 1},
      {"no ESC: nothing", 1, 1, "Hello", {}, 1, 1},
      {"bare up: nothing", 5, 5, E("[AXY"), {}, 5, 5},
      {"save: nothing, tail hidden", 5, 5, E("[sABC"), {}, 5, 5},
      {"H without ;: nothing", 5, 5, E("[5HABC"), {}, 5, 5},
      {"count that is no number", 5, 5, E("[1x2A"), {}, 5, 5},
      {"clear with text after it", 0, 0, E("[0mAB") + E("[2JX"), {{0, 0, "AB", 0x07}}, 0, 2},
      {"negative up moves down", 10, 5, E("[-3A"), {}, 13, 5},
      {"negative down moves up, stops at 0", 3, 5, E("[-5B"), {}, 0, 5},
      {"negative right moves left", 3, 4, E("[-9C"), {}, 3, 0},
      {"negative left moves right", 3, 5, E("[-2D"), {}, 3, 7},
      {"position clamped below", 5, 5, E("[0;0H"), {}, 0, 0},
      {"position clamped above", 5, 5, E("[40;100H"), {}, 24, 79},
      {"wraps at column 79", 0, 78, E("[0mABCD"), {{0, 78, "AB", 7}, {1, 0, "CD", 7}}, 1, 2},
      {"more than 28 tokens", 0, 0, tokens, {{0, 0, "abcdefghijklmnopqrstuvwxyzabcd", 7}}, 0, 30},
      {"scrolls past row 24", 24, 78, E("[0mABC"), {{23, 78, "AB", 7}, {24, 0, "C", 7}}, 24, 1},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    host::HeadlessRun run = RunOn(pc::Profile::Vga, dir, [&](pc::Machine& m) {
      // A new Vortmix for every case keeps colour and bold from leaking into the next one. The
      // mode is set before the cursor is placed, so that RenderLine starts from the case's own
      // position.
      vortmix::Vortmix vm(m);
      vortmix::TextMode3(vm);
      m.SetCursorPosition(static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.column));
      vortmix::RenderLine(vm, c.line);
    });
    const std::vector<Cell> got = Cells(*run.machine);
    EXPECT_EQ(Describe(got), Describe(c.cells));
    EXPECT_EQ(run.machine->Cursor().row, c.end_row);
    EXPECT_EQ(run.machine->Cursor().column, c.end_column);
  }
}

TEST(RenderToken, ClearScreenBlanksInGreyWhateverTheColours) {
  TempDir dir;
  host::HeadlessRun run = RunOn(pc::Profile::Vga, dir, [&](pc::Machine& m) {
    vortmix::Vortmix vm(m);
    vortmix::TextMode3(vm);
    // Bold 37 gives 15 and 41 gives 0x40, hence the 0x4F expected below. The X at row 4, column 4
    // takes the cursor away from the corner, so the checks show that clearing brings it back.
    vortmix::RenderLine(vm, E("[1;37;41mFILL") + E("[5;5HX"));
    vortmix::RenderLine(vm, E("[2J"));
    EXPECT_EQ(vm.TextAttribute, 0x4F);  // the colours stay for later text
  });
  EXPECT_TRUE(Cells(*run.machine).empty());
  EXPECT_EQ(run.machine->Cursor().row, 0);
  EXPECT_EQ(run.machine->Cursor().column, 0);
}

TEST(AnsiDisplay, ShowsAFileLineByLineWithoutLineBreaks) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<Cell> cells;
  };
  // The escape sequence takes 4 of the 80 characters kept, which leaves 76 of the 96 letters; the
  // next line's B follows in column 76.
  std::string long_line = E("[0m") + std::string(96, 'A');  // cut at 80, the rest dropped
  std::string many;
  // Four lines more than are shown: the 126 that count fill row 0 with 80 and put 46 on row 1.
  for (int i = 0; i < 130; ++i) {
    many += E("[0mX") + "\r\n";
  }
  const Case cases[] = {
      {"two lines on one row", E("[0mAB") + "\r\n" + E("[0mCD") + "\r\n", {{0, 0, "ABCD", 7}}},
      {"LF line ends read the same", E("[0mAB") + "\n" + E("[0mCD"), {{0, 0, "ABCD", 7}}},
      {"over-long line", long_line + "\r\n" + E("[0mB"), {{0, 0, std::string(76, 'A') + "B", 7}}},
      {"only 126 lines", many, {{0, 0, std::string(80, 'X'), 7}, {1, 0, std::string(46, 'X'), 7}}},
      {"a file that ends without CR LF", E("[0mA") + "\r\n" + E("[0mB"), {{0, 0, "AB", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("SCREEN.ANS", c.file);
    host::HeadlessRun run = RunOn(pc::Profile::Vga, dir, [&](pc::Machine& m) {
      vortmix::Vortmix vm(m);
      m.SetVideoMode(0x13);  // the display sets text mode 3 itself
      // Lower case on purpose of the lookup: the file was written as SCREEN.ANS and must still be
      // found.
      vm.TextFileName = "screen.ans";
      vortmix::AnsiDisplay(vm);
      EXPECT_EQ(vm.AnsiCount, 0);
    });
    EXPECT_EQ(Describe(Cells(*run.machine)), Describe(c.cells));
  }
}

TEST(AnsiDisplay, AttributeAndBoldOutliveADisplay) {
  TempDir dir;
  dir.Write("ONE.ANS", E("[1;31;44mred") + "\r\n");
  // The first token only moves the cursor and sets no colour, so its text shows which attribute
  // the previous display left behind.
  dir.Write("TWO.ANS", E("[3Cnext") + E("[34mblue") + "\r\n");
  dir.Write("PLAIN.TXT", "plain\r\n");
  std::vector<Cell> second;
  host::HeadlessRun run = RunOn(pc::Profile::Vga, dir, [&](pc::Machine& m) {
    vortmix::Vortmix vm(m);
    vm.TextFileName = "ONE.ANS";
    vortmix::AnsiDisplay(vm);
    vm.TextFileName = "TWO.ANS";
    vortmix::AnsiDisplay(vm);
    // Taken while the run is still going, because the plain text display that follows replaces
    // this screen.
    second = Cells(m);
    vm.TextFileName = "PLAIN.TXT";
    vortmix::TextDisplay(vm);
  });
  // "next" keeps the attribute of the first display (12 on blue); the
  // colour code then starts from grey on black, with bold still on.
  EXPECT_EQ(Describe(second), Describe({{0, 3, "next", 0x1C}, {0, 7, "blue", 0x09}}));
  // TextDisplay brings no colour of its own: the text appears in 0x09, the bright blue left by the
  // last ANSI token.
  EXPECT_EQ(Describe(Cells(*run.machine)), Describe({{0, 0, "plain", 0x09}}));
}

TEST(AnsiDisplay, FileThatCannotBeOpenedLeavesItsMessage) {
  struct Case {
    const char* name;
    const char* message;
  };
  // A missing file and a missing directory give different messages, and an empty name counts as a
  // missing file.
  const Case cases[] = {{"NONE.ANS", "File not found."},
                        {"NODIR\\NONE.ANS", "Path not found."},
                        {"", "File not found."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    host::HeadlessRun run = RunOn(pc::Profile::Vga, dir, [&](pc::Machine& m) {
      vortmix::Vortmix vm(m);
      vm.TextFileName = c.name;
      vortmix::AnsiDisplay(vm);
    });
    EXPECT_EQ(TextRow(*run.machine, 0), c.message);
    EXPECT_EQ(TextRow(*run.machine, 1), "");
  }
}

}  // namespace
}  // namespace vortmix_test
