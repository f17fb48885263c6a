/*
 * Sizes a picture from a count of cells and builds the escape sequence that moves the cursor to a
 * cell.
 */
#include "host/terminal/cells.h"

#include <algorithm>

namespace host::term {

screen::Size PictureArea(CellArea area, int rows, int64_t most) {
  // Multiplied in 64 bits, so the product cannot overflow before it is clamped.
  const int64_t width = int64_t{area.columns} * area.cell_width;
  const int64_t height = int64_t{rows} * area.cell_height;
  return {static_cast<int>(std::clamp<int64_t>(width, 0, most)),
          static_cast<int>(std::clamp<int64_t>(height, 0, most))};
}

void AppendMoveTo(int row, int column, std::string* out) {
  *out += "\x1b[";
  *out += std::to_string(row + 1);
  *out += ';';
  *out += std::to_string(column + 1);
  *out += 'H';
}

}  // namespace host::term
