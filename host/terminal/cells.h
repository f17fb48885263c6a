// Where a picture goes on the terminal: the text area in cells and pixels,
// and the cursor moves that place a picture at a cell.
#pragma once

#include <cstdint>
#include <string>

#include "screen/geometry.h"

namespace host::term {

// The terminal's text area: its size in cells and the size of one cell
// in pixels.
struct CellArea {
  int columns = 80;
  int rows = 24;
  int cell_width = 8;
  int cell_height = 16;
  bool operator==(const CellArea&) const = default;
};

// The part of the terminal, in pixels, that a picture may take: `rows`
// rows of cells, and no more than `most` pixels on either side.
screen::Size PictureArea(CellArea area, int rows, int64_t most);

// Appends the move of the cursor to `row`, `column` (from 0).
void AppendMoveTo(int row, int column, std::string* out);

}  // namespace host::term
