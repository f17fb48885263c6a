#include <gtest/gtest.h>

#include "tests/pc/machine_fixture.h"

namespace {

using pctest::MachineFixture;
using support::ScreenRow;

void Type(pc::Machine& m, std::string_view text) {
  for (char c : text) {
    m.Teletype(static_cast<uint8_t>(c));
  }
}

TEST(Text, TeletypeActsOnControlCodesAndWrapsAtTheRowEnd) {
  MachineFixture b;
  pc::Machine& m = b.machine;
  Type(m, "abc\rX\nY\bZ\a");
  EXPECT_EQ(ScreenRow(m, 0), "Xbc");
  EXPECT_EQ(ScreenRow(m, 1), " Z");  // LF keeps the column; BS moved back over Y
  EXPECT_EQ(m.Cursor().row, 1);
  EXPECT_EQ(m.Cursor().column, 2);

  m.SetCursorPosition(2, 78);
  Type(m, "123");
  EXPECT_EQ(ScreenRow(m, 2), std::string(78, ' ') + "12");
  EXPECT_EQ(ScreenRow(m, 3), "3");
  EXPECT_EQ(m.Cell(2, 78).attr, 0x07);  // teletype keeps the cell's attribute
}

TEST(Text, TeletypeScrollsAtTheBottomWithTheCursorCellAttribute) {
  MachineFixture b;
  pc::Machine& m = b.machine;
  m.SetCursorPosition(0, 0);
  Type(m, "top");
  m.SetCursorPosition(24, 0);
  m.WriteCharAttr(' ', 0x1F, 80);
  Type(m, "last\r\n");
  EXPECT_EQ(ScreenRow(m, 0), "");  // "top" scrolled off
  EXPECT_EQ(ScreenRow(m, 23), "last");
  EXPECT_EQ(ScreenRow(m, 24), "");
  EXPECT_EQ(m.Cell(24, 0).attr, 0x1F);
  EXPECT_EQ(m.Cursor().row, 24);
  EXPECT_EQ(m.Cursor().column, 0);
}

TEST(Text, WriteCharAttrWritesCopiesAndGlyphsWithoutMovingTheCursor) {
  MachineFixture b;
  pc::Machine& m = b.machine;
  m.SetCursorPosition(0, 78);
  m.WriteCharAttr(0x0D, 0x4E, 3);  // CR is a glyph here; the run goes on to row 1
  EXPECT_EQ(m.Cell(0, 78).ch, 0x0D);
  EXPECT_EQ(m.Cell(0, 79).attr, 0x4E);
  EXPECT_EQ(m.Cell(1, 0).ch, 0x0D);
  EXPECT_EQ(m.Cell(1, 1).ch, ' ');
  EXPECT_EQ(m.Cursor().row, 0);
  EXPECT_EQ(m.Cursor().column, 78);
  m.SetCursorPosition(24, 79);
  m.WriteCharAttr('x', 0x07, 500);  // stops at the end of the page
  EXPECT_EQ(m.Cell(24, 79).ch, 'x');
}

TEST(Text, ScrollWindowMovesOnlyTheWindow) {
  MachineFixture b;
  pc::Machine& m = b.machine;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 5; ++column) {
      m.SetCell(row, column, {static_cast<uint8_t>('a' + row), 0x07});
    }
  }
  m.ScrollUp(1, 0x70, 1, 1, 3, 3);
  EXPECT_EQ(ScreenRow(m, 0), "aaaaa");
  EXPECT_EQ(ScreenRow(m, 1), "bcccb");
  EXPECT_EQ(ScreenRow(m, 2), "cdddc");
  EXPECT_EQ(ScreenRow(m, 3), "d   d");
  EXPECT_EQ(m.Cell(3, 2).attr, 0x70);
  EXPECT_EQ(m.Cell(3, 4).attr, 0x07);

  m.ScrollDown(2, 0x17, 0, 0, 4, 0);
  EXPECT_EQ(m.Cell(0, 0).ch, ' ');
  EXPECT_EQ(m.Cell(1, 0).ch, ' ');
  EXPECT_EQ(m.Cell(2, 0).ch, 'a');
  EXPECT_EQ(m.Cell(4, 0).ch, 'c');

  m.ScrollUp(0, 0x20, 0, 0, 200, 200);  // 0 lines blanks the window, clipped to the screen
  EXPECT_EQ(ScreenRow(m, 4), "");
  EXPECT_EQ(m.Cell(24, 79).attr, 0x20);
}

TEST(Text, VideoMemoryIsThePageZeroCells) {
  MachineFixture b;
  pc::Machine& m = b.machine;
  m.Poke(0xB800, 160 * 2 + 4, 'Q');
  m.Poke(0xB800, 160 * 2 + 5, 0x1E);
  EXPECT_EQ(m.Cell(2, 2).ch, 'Q');
  EXPECT_EQ(m.Cell(2, 2).attr, 0x1E);
  m.SetCell(0, 1, {'R', 0x2F});
  EXPECT_EQ(m.Peek(0xB800, 2), 'R');
  ASSERT_EQ(m.TextPage().size(), 80u * 25 * 2);
  EXPECT_EQ(m.TextPage()[2], 'R');
  EXPECT_EQ(m.TextPage()[3], 0x2F);
  EXPECT_EQ(m.TextPage()[160 * 2 + 4], 'Q');
  EXPECT_EQ(m.Peek(0xB000, 2), 0xFF);  // no monochrome memory in mode 3
  EXPECT_EQ(m.Peek(0xA000, 0), 0xFF);

  MachineFixture mono({.machine = "mono"});
  mono.machine.Poke(0xB000, 0, 'M');
  EXPECT_EQ(mono.machine.Cell(0, 0).ch, 'M');
  EXPECT_EQ(mono.machine.TextPage()[0], 'M');
  EXPECT_EQ(mono.machine.Peek(0xB800, 0), 0xFF);
}

TEST(Text, FortyColumnModesWrapAtForty) {
  MachineFixture b;
  b.machine.SetVideoMode(1);
  b.machine.SetCursorPosition(0, 39);
  Type(b.machine, "ab");
  EXPECT_EQ(b.machine.Cell(0, 39).ch, 'a');
  EXPECT_EQ(b.machine.Cell(1, 0).ch, 'b');
  EXPECT_EQ(b.machine.Peek(0x40, 0x4A), 40);
}

TEST(Text, GraphicsModesIgnoreTextCellsButKeepTheCursor) {
  MachineFixture b;
  b.machine.SetVideoMode(0x13);
  b.machine.SetCell(0, 0, {'A', 7});
  b.machine.WriteCharAttr('A', 7, 10);
  Type(b.machine, "hi");
  EXPECT_EQ(b.machine.Cursor().column, 2);
  EXPECT_EQ(b.machine.FinalText(), "");
  EXPECT_TRUE(b.machine.TextPage().empty());
  EXPECT_EQ(b.machine.Pixels()[0], 0);
}

// Runs of cells in rows of 80 and 40 columns (some crossing the row's end,
// some starting past it or left of its start, one in a graphics mode),
// written either as runs or a cell at a time, until the script stops the
// machine.
struct CellWrites {
  std::vector<uint16_t> cells;  // character and attribute of every cell
  int64_t now = 0;
  uint64_t screen_writes = 0;
  int code = -1;
};

CellWrites WriteCellRuns(const support::SettingsSpec& spec, bool as_runs) {
  MachineFixture b(spec);
  pc::Machine& m = b.machine;
  const auto write = [&m, as_runs](int row, int column, std::string_view text, uint8_t attr) {
    if (as_runs) {
      m.SetCells(row, column, text, attr);
      return;
    }
    for (const char c : text) {
      m.SetCell(row, column++, pc::TextCell{static_cast<uint8_t>(c), attr});
    }
  };
  CellWrites result;
  try {
    for (int i = 0; i < 600; ++i) {
      if (i == 200 || i == 300 || i == 400) {
        m.SetVideoMode(i == 200 ? 0x13 : i == 300 ? 1 : 3);
      }
      std::string text(static_cast<size_t>(i * 13 % 97), ' ');
      for (size_t k = 0; k < text.size(); ++k) {
        text[k] = static_cast<char>('!' + (static_cast<size_t>(i) + k) % 90);
      }
      write(i % 25, i * 7 % 91 - 6, text, static_cast<uint8_t>(i));
    }
  } catch (const pc::Halt& halt) {
    result.code = halt.code;
  }
  for (int row = 0; row < m.TextRows(); ++row) {
    for (int column = 0; column < m.TextColumns(); ++column) {
      const pc::TextCell cell = m.Cell(row, column);
      result.cells.push_back(static_cast<uint16_t>(cell.ch << 8 | cell.attr));
    }
  }
  result.now = m.Now();
  result.screen_writes = m.ScreenWrites();
  return result;
}

TEST(Text, CellRunsWriteChargeAndStopAsCellByCell) {
  const support::SettingsSpec specs[] = {
      {.script = "0.0105 off", .speed = 6400},  // 10 ms a cell: stops inside a run
      {.script = "0.5 key a; 2.2345 off", .speed = 6400},
      {.script = "0 off", .speed = 6400},        // at the first service point
      {.script = "0.03 off", .speed = 1500000},  // inside the 40-column rows
      {.script = "", .speed = 1500000},          // never stopped
      {.script = "", .speed = 0},                // no cost
  };
  std::vector<support::SettingsSpec> cases(std::begin(specs), std::end(specs));
  // 100 us a cell, stopped at each microsecond of a cell's time: every
  // remainder of the pixel threshold, the cell that reaches it exactly too.
  for (int us = 20000; us < 20100; ++us) {
    cases.push_back(
        {.script = "0." + std::to_string(1000000 + us).substr(1) + " off", .speed = 640000});
  }
  for (const support::SettingsSpec& spec : cases) {
    SCOPED_TRACE(spec.script + " at " + std::to_string(spec.speed));
    const CellWrites runs = WriteCellRuns(spec, true);
    const CellWrites cells = WriteCellRuns(spec, false);
    EXPECT_EQ(runs.code, cells.code);
    EXPECT_EQ(runs.now, cells.now);
    EXPECT_EQ(runs.screen_writes, cells.screen_writes);
    EXPECT_EQ(runs.cells, cells.cells);
  }
  // The stops above do come inside the writing.
  EXPECT_EQ(WriteCellRuns({.script = "0.0105 off", .speed = 6400}, true).code, 0);
  EXPECT_EQ(WriteCellRuns({.script = "", .speed = 0}, true).code, -1);
}

TEST(Text, FinalTextStopsAtTheCursorRowAndDropsTrailingBlanks) {
  MachineFixture b;
  pc::Machine& m = b.machine;
  Type(m, "one   \r\n\r\n");
  m.SetCell(1, 0, {0xC9, 0x07});  // a box corner
  m.SetCell(1, 1, {0x00, 0x07});  // NUL shows as a blank
  m.SetCell(5, 0, {'z', 0x07});   // below the cursor: not written
  EXPECT_EQ(m.FinalText(), "one\n\u2554\n\n");
}

TEST(Text, DollarStringsStopAtTheDollar) {
  MachineFixture b;
  b.machine.PrintDollar("Requires DOS 2/3.XX$ignored");
  EXPECT_EQ(ScreenRow(b.machine, 0), "Requires DOS 2/3.XX");
}

}  // namespace
