// The text display of the show: lines, wrapping, scrolling and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "mix_harness.h"
#include "tests/support/support.h"
#include "vortmix/vortmix.h"

namespace vortmix {
namespace {

struct Shown {
  std::string rows[25];
  bool cursor_hidden = false;
};

// Runs TextDisplay on its own machine, with `bytes` stored under `file_name` and the display asked
// for `asked`. The defaults differ in case, so a test that uses them also needs the name to be
// found whatever its case.
Shown Show(const std::string& bytes, const char* file_name = "PAGE.TXT",
           const char* asked = "page.txt") {
  support::TempDir dir;
  dir.Write(file_name, bytes);
  pc::Settings settings = mixtest::Headless(pc::Profile::Vga);
  settings.dos_directory = dir.path();
  mixtest::Bench bench(settings);
  Vortmix vm(bench.machine);
  vm.TextFileName = asked;
  TextDisplay(vm);
  Shown shown;
  for (int row = 0; row < 25; ++row) {
    shown.rows[row] = mixtest::Row(bench.machine, row);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    shown.rows[row].erase(shown.rows[row].find_last_not_of(' ') + 1);
  }
  const pc::CursorState cursor = bench.machine.Cursor();
  // The cursor counts as hidden when it is parked outside the 80x25 screen or when bit 5 of its
  // start line, the VGA cursor-off bit, is set.
  shown.cursor_hidden = cursor.row >= 25 || cursor.column >= 80 || (cursor.start & 0x20) != 0;
  return shown;
}

TEST(TextDisplay, ALongLineWrapsThenEndsItsOwnRow) {
  const Shown shown = Show(std::string(100, 'x') + "\r\nnext\r\n");
  EXPECT_EQ(shown.rows[0], std::string(80, 'x'));
  EXPECT_EQ(shown.rows[1], "") << "the wrap at column 80, then the line end";
  EXPECT_EQ(shown.rows[2], std::string(20, 'x'));
  EXPECT_EQ(shown.rows[3], "next");
  EXPECT_TRUE(shown.cursor_hidden);
}

TEST(TextDisplay, FortyLinesLeaveTheLastOnScreenAndControlsShowAsGlyphs) {
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  // The escape sequence must not be obeyed, the tab must not expand and 1Ah must not end the text:
  // each takes one cell as a glyph.
  text += "\x1b[31mred\tend\x1a";
  const Shown shown = Show(text);
  // 40 lines, the last without CR LF, and one line end after each: the
  // final row is empty, the file's last line just above it.
  EXPECT_EQ(shown.rows[23], "\x1b[31mred\tend\x1a");
  EXPECT_EQ(shown.rows[22], "line 40");
  EXPECT_EQ(shown.rows[0], "line 18");
  EXPECT_EQ(shown.rows[24], "");
}

TEST(TextDisplay, EmptyNameShowsLumirunAndAMissingFileSaysSo) {
  EXPECT_EQ(Show("from the default\r\n", "LUMIRUN.TXT", "").rows[0], "from the default");
  const Shown missing = Show("", "OTHER.TXT", "absent.txt");
  EXPECT_EQ(missing.rows[0], "Can't find text file.");
  EXPECT_EQ(missing.rows[1], "");
}

}  // namespace
}  // namespace vortmix
