// The reader's screen: text cells written directly into video memory, a
// cursor of its own shown through the BIOS, and a window of rows 1 to 24
// that scrolls up one row at a time. Row 25 is never written.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "vortread/reader.h"

namespace vortread {
namespace {

void ShowCursor(Reader& r) {
  r.machine.SetCursorPosition(static_cast<uint8_t>(r.CursorRow),
                              static_cast<uint8_t>(r.CursorColumn));
}

// Column 1 of the next row; on row 24 the window scrolls up instead.
void NextRow(Reader& r) {
  r.CursorColumn = 0;
  if (r.CursorRow >= kWindowRows - 1) {
    r.machine.ScrollUp(1, r.TextAttr, 0, 0, kWindowRows - 1, static_cast<uint8_t>(r.Columns - 1));
    r.CursorRow = kWindowRows - 1;
  } else {
    ++r.CursorRow;
  }
}

}  // namespace

void SetColour(Reader& r, uint8_t attr) {
  r.TextAttr = attr;
}

void ClearScreen(Reader& r) {
  r.machine.ScrollUp(0, r.TextAttr, 0, 0, kScreenRows - 1, static_cast<uint8_t>(r.Columns - 1));
  r.CursorRow = 0;
  r.CursorColumn = 0;
  ShowCursor(r);
}

void WriteText(Reader& r, std::string_view text) {
  const size_t width = static_cast<size_t>(r.Columns);
  const size_t rest = width - static_cast<size_t>(r.CursorColumn);
  // A text that fits in a whole row but not in the rest of this one starts on
  // the next row.
  if (r.CursorColumn > 0 && text.size() > rest && text.size() <= width) {
    NextRow(r);
  }
  while (!text.empty()) {
    // The part that goes on this row, written as one run of cells.
    const size_t run = std::min(text.size(), std::max<size_t>(width - r.CursorColumn, 1));
    r.machine.SetCells(r.CursorRow, r.CursorColumn, text.substr(0, run), r.TextAttr);
    text.remove_prefix(run);
    r.CursorColumn += static_cast<int>(run);
    // Kept: a text that fills its row moves to the next row, and the line break after it leaves an
    // empty row.
    if (r.CursorColumn == r.Columns) {
      NextRow(r);
    }
  }
  ShowCursor(r);
}

void LineBreak(Reader& r) {
  NextRow(r);
  ShowCursor(r);
}

void WriteLine(Reader& r, std::string_view text) {
  WriteText(r, text);
  LineBreak(r);
}

}  // namespace vortread
