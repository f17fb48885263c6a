/*
 * Checks what screen::WriteSnapshot puts on disk for a machine's screen: UTF-8 text, JSON, PGM and
 * PNG, picked by the ending of the file name, and the cases it refuses. A test sets up a machine
 * through its cells, cursor, video mode or pixels, writes a snapshot into a temporary directory
 * and reads the bytes back. Text is compared as it stands, while the other formats go through the
 * decoders in support, so a failure can lie in the writer or in the decoder.
 */
#include "screen/snapshot.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tests/pc/machine_fixture.h"

namespace {

using pctest::MachineFixture;

// gtest builds a new fixture object for a test, so dir_ starts out empty; the List() check in the
// refusal test depends on that.
class Snapshot : public testing::Test {
 protected:
  // A failed write is recorded but does not stop the test. A file that cannot be read gives an
  // empty string, which the decoders reject.
  std::string Write(pc::Machine& m, const std::string& name) {
    std::string error;
    EXPECT_TRUE(screen::WriteSnapshot(m, dir_.Path(name), &error)) << error;
    return dir_.Read(name).value_or("");
  }
  support::TempDir dir_;
};

// Fills one cell per byte from column 0, so text holds the machine's character codes, not UTF-8,
// and has to fit in the row.
void PutText(pc::Machine& m, int row, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    m.SetCell(row, static_cast<int>(i), {static_cast<uint8_t>(text[i]), attr});
  }
}

TEST_F(Snapshot, TextAsUtf8RowsWithoutTrailingBlanks) {
  MachineFixture b;
  PutText(b.machine, 0, "\xC9\xCD\xBB  ", 0x1F);
  PutText(b.machine, 2, "caf\x82 \x01", 0x07);
  // Row 0 loses its two trailing blanks, row 1 is an empty line, and the blank inside row 2 stays.
  // The loop adds the line ends of rows 3 to 24, so 25 lines are expected.
  std::string expected = "\u2554\u2550\u2557\n\ncaf\u00e9 \u263a\n";
  for (int row = 3; row < 25; ++row) {
    expected += "\n";
  }
  EXPECT_EQ(Write(b.machine, "screen.txt"), expected);
}

TEST_F(Snapshot, JsonOfATextScreen) {
  MachineFixture b;
  PutText(b.machine, 1, "Hi \"x\"\\", 0x70);
  b.machine.SetCursorPosition(1, 7);
  support::JsonSnapshot snap;
  std::string error;
  ASSERT_TRUE(support::ParseSnapshotJson(Write(b.machine, "s.json"), &snap, &error)) << error;
  EXPECT_EQ(snap.mode, "0x03");
  EXPECT_EQ(snap.columns, 80);
  EXPECT_EQ(snap.rows, 25);
  EXPECT_EQ(snap.cursor_row, 1);
  EXPECT_EQ(snap.cursor_column, 7);
  EXPECT_TRUE(snap.cursor_visible);
  ASSERT_EQ(snap.text.size(), 25u);
  // The text takes 7 cells, so 73 blanks fill the row to 80. Its quotes and backslash also
  // exercise the escaping.
  EXPECT_EQ(snap.text[1], "Hi \"x\"\\" + std::string(73, ' '));  // full width
  ASSERT_EQ(snap.attributes.size(), 25u);
  ASSERT_EQ(snap.attributes[1].size(), 80u);
  EXPECT_EQ(snap.attributes[1][0], 0x70);
  // Column 7 is the first cell after the text, so it still has the attribute the machine started
  // with.
  EXPECT_EQ(snap.attributes[1][7], 0x07);

  // Hidden by bit 5, by a start below the end (a VGA then shows none), or
  // by a position off the screen.
  for (const auto& [start, end, row] :
       {std::tuple{0x20, 0x00, 1}, std::tuple{0x07, 0x06, 1}, std::tuple{0x06, 0x07, 25}}) {
    SCOPED_TRACE(testing::Message() << start << "-" << end << " row " << row);
    b.machine.SetCursorShape(static_cast<uint8_t>(start), static_cast<uint8_t>(end));
    b.machine.SetCursorPosition(static_cast<uint8_t>(row), 7);
    // Parsing resets snap first, so nothing from the pass before can satisfy the check.
    ASSERT_TRUE(support::ParseSnapshotJson(Write(b.machine, "s.json"), &snap, &error));
    EXPECT_FALSE(snap.cursor_visible);
  }
}

TEST_F(Snapshot, JsonOfAGraphicsScreenHasOnePaletteEntryPerColour) {
  struct Case {
    int mode;
    const char* name;
    size_t entries;
    std::array<int, 3> last;
  };
  // The mode is written with lower-case hex digits, hence 0x0f.
  const Case cases[] = {
      {0x12, "0x12", 16, {255, 255, 255}},
      {0x13, "0x13", 256, {0, 0, 0}},
      {0x04, "0x04", 4, {255, 255, 255}},
      {0x0F, "0x0f", 4, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine per case keeps the state of one mode from reaching the next.
    MachineFixture b;
    b.machine.SetVideoMode(static_cast<uint8_t>(c.mode));
    support::JsonSnapshot snap;
    std::string error;
    ASSERT_TRUE(support::ParseSnapshotJson(Write(b.machine, "g.json"), &snap, &error)) << error;
    EXPECT_EQ(snap.mode, c.name);
    EXPECT_EQ(snap.width, b.machine.Mode().width);
    EXPECT_EQ(snap.height, b.machine.Mode().height);
    EXPECT_EQ(snap.colours, b.machine.Mode().colours);
    ASSERT_EQ(snap.palette.size(), c.entries);
    EXPECT_EQ(snap.palette.back(), c.last);
  }
  MachineFixture mono;
  mono.machine.SetVideoMode(0x0F);
  support::JsonSnapshot snap;
  std::string error;
  ASSERT_TRUE(support::ParseSnapshotJson(Write(mono.machine, "m.json"), &snap, &error));
  // The whole list is compared because the last entry alone would not show that black comes twice.
  const std::vector<std::array<int, 3>> black_grey_black_white = {
      {0, 0, 0}, {170, 170, 170}, {0, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(snap.palette, black_grey_black_white);
}

TEST_F(Snapshot, PgmHoldsThePixelValues) {
  MachineFixture b;
  b.machine.SetVideoMode(0x13);
  // The surface refers to the machine's own pixels, so what is stored through it shows up in the
  // snapshot.
  pc::Surface s = b.machine.Graphics();
  s.pixels[0] = 200;
  s.pixels[319] = 7;
  // Index 63685 is column 5 of the last row, which a wrong row length would move. Values above 127
  // catch bytes handled as signed.
  s.pixels[320 * 199 + 5] = 255;
  support::Image image;
  std::string error;
  ASSERT_TRUE(support::DecodePgm(Write(b.machine, "p.pgm"), &image, &error)) << error;
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.pixels[0], 200u);
  EXPECT_EQ(image.pixels[319], 7u);
  EXPECT_EQ(image.pixels[320 * 199 + 5], 255u);
  EXPECT_EQ(image.pixels[1], 0u);
}

TEST_F(Snapshot, PngShowsTheScreenAsTheWindowDoes) {
  MachineFixture b;
  b.machine.SetVideoMode(0x12);
  b.machine.Graphics().pixels[640 * 10 + 20] = 4;  // red
  support::Image image;
  std::string error;
  ASSERT_TRUE(support::DecodePng(Write(b.machine, "g.png"), &image, &error)) << error;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  // The PNG holds the RGB colour for index 4, where a PGM would hold the 4 itself.
  EXPECT_EQ(image.pixels[640 * 10 + 20], 0xAA0000u);
  EXPECT_EQ(image.pixels[0], 0u);

  MachineFixture text;
  // Hides the cursor so that the sampled pixels depend on the cells alone.
  text.machine.SetCursorShape(0x20, 0);
  text.machine.SetCell(0, 0, {0xDB, 0x0E});  // full block, yellow
  ASSERT_TRUE(support::DecodePng(Write(text.machine, "t.png"), &image, &error)) << error;
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 400);
  EXPECT_EQ(image.pixels[720 * 8 + 4], 0xFFFF55u);
  EXPECT_EQ(image.pixels[720 * 8 + 9 + 4], 0u);
}

TEST_F(Snapshot, FormatsThatDoNotFitTheModeAreRefused) {
  MachineFixture b;
  std::string error;
  EXPECT_FALSE(screen::WriteSnapshot(b.machine, dir_.Path("s.pgm"), &error));
  EXPECT_NE(error.find(".pgm"), std::string::npos);
  EXPECT_FALSE(screen::WriteSnapshot(b.machine, dir_.Path("s.bmp"), &error));
  EXPECT_FALSE(screen::WriteSnapshot(b.machine, dir_.Path("missing/dir/s.txt"), &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  b.machine.SetVideoMode(0x13);
  EXPECT_FALSE(screen::WriteSnapshot(b.machine, dir_.Path("s.txt"), &error));
  // A refused write must not leave a file behind, not even an empty one.
  EXPECT_TRUE(dir_.List().empty());
}

}  // namespace
