/*
 * Turns the machine's screen into a grid of coloured cells, and the difference between two grids
 * into escape sequences. BuildGrid fills the grid from the text cells through TextCell, or renders
 * a graphics frame into `scratch` and hands it to FrameToHalfBlocks. ScreenWriter::Update compares
 * that grid with shown_, its copy of the last one, and writes the cells that differ through MoveTo
 * and SetLook. Those two remember the terminal's position and look and skip what is already set,
 * which holds only while nothing else writes to the terminal; Invalidate is for when something
 * did.
 */
#include "host/terminal/screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

#include "pc/cp437.h"
#include "pc/machine.h"

namespace host::term {
namespace {

constexpr char32_t kUpperHalf = 0x2580;

// The mean of two 0x00RRGGBB colours, channel by channel.
uint32_t MeanColour(uint32_t a, uint32_t b) {
  // Each channel is summed and halved on its own before it is shifted back, so no carry reaches
  // the next channel: 0xFF and 0x00 give 0x7F.
  uint32_t mean = 0;
  for (int shift : {0, 8, 16}) {
    mean |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
  }
  return mean;
}
constexpr uint8_t kMonoMode = 7;

// The standard PC colours, for the nearest match in 16-colour terminals.
// clang-format off
constexpr std::array<uint32_t, 16> kPcColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// clang-format on
// ANSI colour index of each PC colour 0-7 (PC: blue is 1, red 4; ANSI the reverse).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Squared distance in RGB. The channels become int before the subtraction, since unsigned
// differences would wrap below zero.
int64_t Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
}

// The levels of the 256-colour cube's axes.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int NearestCubeLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // The strict comparison leaves a tie with the lower level: 115 is 20 from both 95 and 135 and
    // gives index 1, which is 95.
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) {
      best = i;
    }
  }
  return best;
}

// Rec. 601 luma, 0-255000.
int Luma(uint32_t rgb) {
  return 299 * static_cast<int>((rgb >> 16) & 0xFF) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
         114 * static_cast<int>(rgb & 0xFF);
}

}  // namespace

// Finds the best cube colour and the best grey separately and returns the closer one. The 16
// colours below 16 are not considered, because terminals let users change them.
int Nearest256(uint32_t rgb) {
  const int r = NearestCubeLevel(static_cast<int>((rgb >> 16) & 0xFF));
  const int g = NearestCubeLevel(static_cast<int>((rgb >> 8) & 0xFF));
  const int b = NearestCubeLevel(static_cast<int>(rgb & 0xFF));
  const uint32_t cube = static_cast<uint32_t>(kCubeLevels[r]) << 16 |
                        static_cast<uint32_t>(kCubeLevels[g]) << 8 |
                        static_cast<uint32_t>(kCubeLevels[b]);
  // Greys 232-255 are 8, 18, ... 238.
  const int mean = static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
  // Adding 5 rounds to the nearest step: a mean of 128 gives 125 / 10 = 12, the grey 8 + 120 =
  // 128, index 244. The clamp matters at the light end, where a mean of 255 would give step 25.
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const uint32_t level = static_cast<uint32_t>(8 + 10 * step);
  const uint32_t grey = level << 16 | level << 8 | level;
  // A tie goes to the cube, so pure black is 16 and pure white is 16 + 180 + 30 + 5 = 231.
  if (Distance(rgb, grey) < Distance(rgb, cube)) {
    return 232 + step;
  }
  return 16 + 36 * r + 6 * g + b;
}

int NearestPcColour(uint32_t rgb) {
  int best = 0;
  int64_t best_distance = INT64_MAX;
  for (int i = 0; i < 16; ++i) {
    const int64_t distance = Distance(rgb, kPcColours[i]);
    // Of equally near colours the lowest number wins.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

namespace {

void AppendNumber(int value, std::string* out) {
  *out += std::to_string(value);
}

// Writes only the SGR parameters; SetLook supplies the opening sequence, the separators and the
// final 'm'. Mono must not come here, as it would be handled like Ansi16.
void AppendColour(bool foreground, uint32_t rgb, ColourMode mode, std::string* out) {
  if (mode == ColourMode::TrueColour) {
    *out += foreground ? "38;2;" : "48;2;";
    AppendNumber(static_cast<int>((rgb >> 16) & 0xFF), out);
    *out += ';';
    AppendNumber(static_cast<int>((rgb >> 8) & 0xFF), out);
    *out += ';';
    AppendNumber(static_cast<int>(rgb & 0xFF), out);
    return;
  }
  if (mode == ColourMode::Indexed256) {
    *out += foreground ? "38;5;" : "48;5;";
    AppendNumber(Nearest256(rgb), out);
    return;
  }
  const int pc = NearestPcColour(rgb);
  const int ansi = kPcToAnsi[pc & 7];
  // Bright colours use the codes 90-97 and 100-107, 60 above the normal ones. PC colour 12
  // (0xFF5555) has low bits 4, which is ANSI 1, so it is 91 as foreground and 101 as background.
  AppendNumber((foreground ? 30 : 40) + ansi + (pc >= 8 ? 60 : 0), out);
}

}  // namespace

Cell TextCell(uint8_t ch, uint8_t attr, std::span<const uint32_t, 16> colours, bool mono) {
  const screen::AttributeLook look = screen::DecodeAttribute(attr, mono);
  Cell cell;
  cell.ch = pc::Cp437ToUnicode(ch);
  cell.fg = colours[look.fg];
  cell.bg = colours[look.bg];
  cell.blink = look.blink;
  cell.underline = look.underline;
  return cell;
}

void FrameToHalfBlocks(const screen::Frame& frame, int columns, int rows, Grid* grid,
                       pc::Aspect aspect) {
  // The grid is emptied first, so a size of zero or less leaves nothing to draw and a hidden
  // cursor.
  grid->columns = 0;
  grid->rows = 0;
  grid->top = 0;
  grid->left = 0;
  grid->cells.clear();
  grid->cursor = CursorView{};
  if (columns <= 0 || rows <= 0 || frame.width <= 0 || frame.height <= 0) {
    return;
  }
  // Half-block pixels are about square: the picture takes the display's
  // shape in them, and no more of them than the frame has pixels.
  const int most_columns = std::min(columns, frame.width);
  // Each row of cells holds two pixel rows, hence half the frame's height, but at least one row
  // for a frame a single pixel high.
  const int most_rows = std::min(rows, std::max(1, frame.height / 2));
  const screen::Rect fit =
      screen::Letterbox({frame.width, frame.height}, aspect, {most_columns, most_rows * 2});
  const int width = fit.width;
  // The height must be even, as every cell takes two pixel rows; an odd last row is dropped, and 2
  // is the least that fills a cell.
  const int height = std::max(2, fit.height & ~1);
  grid->columns = width;
  grid->rows = height / 2;
  // In an 80 x 24 terminal a fit of 64 x 48 pixels takes 64 x 24 cells, so left is 8 and top is 0.
  grid->left = (columns - width) / 2;
  grid->top = (rows - height / 2) / 2;
  grid->cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height / 2),
                     Cell{U' ', 0, 0});

  screen::Frame scaled_frame;
  screen::AverageFrame(frame, {width, height}, &scaled_frame);
  const std::vector<uint32_t>& scaled = scaled_frame.pixels;
  for (int cy = 0; cy < height / 2; ++cy) {
    for (int x = 0; x < width; ++x) {
      Cell& cell = grid->cells[static_cast<size_t>(cy) * width + x];
      // Row cy of the grid takes scaled rows 2 * cy and 2 * cy + 1: row 3 takes 6 and 7.
      cell.fg = scaled[static_cast<size_t>(2 * cy) * width + x];
      cell.bg = scaled[static_cast<size_t>(2 * cy + 1) * width + x];
      cell.ch = cell.fg == cell.bg ? U' ' : kUpperHalf;
      // A blank shows only its background. With the foreground at 0, any background of higher luma
      // is reversed by SetLook in Mono; two equal colours would never be.
      if (cell.ch == U' ') {
        cell.fg = 0;
      }
    }
  }
}

// Cells get final colours here, not colour numbers, so a palette change alone makes cells differ
// and ScreenWriter redraws them.
void BuildGrid(const pc::Machine& machine, int columns, int rows, screen::Frame* scratch,
               Grid* grid, pc::Aspect aspect) {
  if (machine.InGraphicsMode()) {
    screen::RenderFrame(machine, screen::Font{}, true, scratch);
    FrameToHalfBlocks(*scratch, columns, rows, grid, aspect);
    return;
  }
  std::array<uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    const auto rgb = machine.ShownColour(static_cast<uint8_t>(i));
    colours[i] = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  const bool mono = machine.Mode().bios_mode == kMonoMode;
  columns = std::max(0, columns);
  rows = std::max(0, rows);
  const bool too_small = machine.TextColumns() > columns || machine.TextRows() > rows;
  const int text_columns = std::min(columns, machine.TextColumns());
  // A screen that does not fit keeps a row for the notice: the terminal's
  // last, or the one under the screen in a terminal taller than it.
  const int grid_rows = std::min(rows, machine.TextRows() + (too_small ? 1 : 0));
  // An 80 x 25 screen in a 60 x 20 terminal has 20 grid rows, 19 of text and one for the notice.
  // In a 60 x 40 terminal it has 26, all 25 of text and the notice below. With no rows at all this
  // is -1, and the loop does not run.
  const int text_rows = std::min(too_small ? grid_rows - 1 : grid_rows, machine.TextRows());
  grid->columns = text_columns;
  grid->rows = grid_rows;
  grid->top = 0;
  grid->left = 0;
  grid->cells.assign(static_cast<size_t>(text_columns) * static_cast<size_t>(grid_rows),
                     Cell{U' ', 0, 0});
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const pc::TextCell cell = machine.Cell(row, column);
      grid->cells[static_cast<size_t>(row) * text_columns + column] =
          TextCell(cell.ch, cell.attr, colours, mono);
    }
  }
  const pc::CursorState cursor = machine.Cursor();
  int first = 0;
  int last = 0;
  grid->cursor = CursorView{};
  // A cursor in a part that is cut off, or in the row taken by the notice, stays hidden.
  if (cursor.row < text_rows && cursor.column < text_columns &&
      screen::CursorScanLines(cursor, mono, &first, &last)) {
    grid->cursor.visible = true;
    grid->cursor.row = cursor.row;
    grid->cursor.column = cursor.column;
    grid->cursor.block = last - first >= 7;
  }
  if (too_small && grid_rows > 0 && text_columns > 0) {
    SizeNotice(machine.TextColumns(), machine.TextRows(), columns, rows, grid);
  }
}

std::string SizeNoticeText(int needed_columns, int needed_rows, int columns, int rows) {
  const std::string need_c = std::to_string(needed_columns);
  const std::string need_r = std::to_string(needed_rows);
  const std::string have_c = std::to_string(columns);
  const std::string have_r = std::to_string(rows);
  // The fullest that fits the terminal's width, down to the two sizes.
  const std::string forms[] = {
      "The screen is " + need_c + " x " + need_r + ", the terminal " + have_c + " x " + have_r +
          ": enlarge it to see it all",
      need_c + " x " + need_r + " needed, terminal " + have_c + " x " + have_r,
      need_c + "x" + need_r + " needed, have " + have_c + "x" + have_r,
      need_c + "x" + need_r + ">" + have_c + "x" + have_r,
  };
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) <= columns) {
      return form;
    }
  }
  // The shortest form is returned even when it is too wide; SizeNotice then cuts it at the grid's
  // edge.
  return forms[std::size(forms) - 1];
}

// Overwrites the grid's whole last row, padding with spaces so the bar spans its width. The grid
// must have at least one row, which BuildGrid checks before the call.
void SizeNotice(int needed_columns, int needed_rows, int columns, int rows, Grid* grid) {
  const std::string text = SizeNoticeText(needed_columns, needed_rows, columns, rows);
  Cell* row = grid->cells.data() + static_cast<size_t>(grid->rows - 1) * grid->columns;
  for (int column = 0; column < grid->columns; ++column) {
    const char c = column < static_cast<int>(text.size()) ? text[column] : ' ';
    row[column] = Cell{static_cast<char32_t>(c), 0x000000, 0xAAAAAA};
  }
}

void ScreenWriter::MoveTo(int row, int column, std::string* out) {
  // Writing a character already moves the terminal's cursor on, so neighbouring changed cells need
  // no sequence between them. A stored -1 matches no real position and forces one.
  if (row == row_ && column == column_) {
    return;
  }
  *out += "\x1b[";
  // Terminal rows and columns count from 1, the grid's from 0.
  AppendNumber(row + 1, out);
  *out += ';';
  AppendNumber(column + 1, out);
  *out += 'H';
  row_ = row;
  column_ = column;
}

void ScreenWriter::SetLook(const Cell& cell, std::string* out) {
  // The character is left out of the comparison, since only the look is set here.
  if (look_known_ && look_.fg == cell.fg && look_.bg == cell.bg && look_.blink == cell.blink &&
      look_.underline == cell.underline) {
    return;
  }
  *out += "\x1b[0;";
  if (cell.blink) {
    *out += "5;";
  }
  if (cell.underline) {
    *out += "4;";
  }
  if (mode_ == ColourMode::Mono) {
    // The terminal's own two colours: reversed where the background is the
    // lighter one, so light bars and half blocks keep their shape.
    if (Luma(cell.bg) > Luma(cell.fg)) {
      *out += "7;";
    }
    // Every parameter so far ended in ';', so the last one is turned into the final 'm': "0;7;"
    // becomes "0;7m".
    out->back() = 'm';
  } else {
    AppendColour(true, cell.fg, mode_, out);
    *out += ';';
    AppendColour(false, cell.bg, mode_, out);
    *out += 'm';
  }
  look_ = cell;
  look_known_ = true;
}

void ScreenWriter::Update(const Grid& grid, std::string* out) {
  // The old cells can be compared index by index only if both grids have the same size and place,
  // so any change there redraws everything.
  const bool full = !valid_ || grid.columns != shown_.columns || grid.rows != shown_.rows ||
                    grid.top != shown_.top || grid.left != shown_.left;
  if (full) {
    // The terminal's state is unknown: start from a clean screen.
    *out += "\x1b[0m\x1b[2J";
    look_known_ = false;
    row_ = -1;
    column_ = -1;
    cursor_known_ = false;
  }
  bool hid_cursor = false;
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const size_t at = static_cast<size_t>(row) * grid.columns + column;
      const Cell& cell = grid.cells[at];
      // `full` is tested first because shown_ may have fewer cells than `grid`.
      if (!full && cell == shown_.cells[at]) {
        continue;
      }
      if (!hid_cursor && (!cursor_known_ || cursor_.visible)) {
        *out += "\x1b[?25l";  // no flicker of the cursor while drawing
        hid_cursor = true;
        // Forgetting the cursor's state makes the block after the loops write it again, which
        // shows it once drawing is done.
        cursor_known_ = false;
      }
      MoveTo(grid.top + row, grid.left + column, out);
      if (cell.ch == kUpperHalf && charset_ != pc::Charset::Utf8) {
        Cell blank = cell;
        blank.ch = U' ';
        // One blank cannot show two colours, so the cell takes the mean of its upper and lower
        // pixel.
        blank.bg = MeanColour(cell.fg, cell.bg);
        SetLook(blank, out);
        *out += ' ';
      } else {
        SetLook(cell, out);
        // Control codes would be acted on by the terminal and upset the tracked position, so a
        // space goes out instead.
        pc::AppendInCharset(cell.ch < 0x20 || cell.ch == 0x7F ? U' ' : cell.ch, charset_, out);
      }
      // At the last column the terminal waits to wrap: its position is unsure.
      column_ = column + 1 < grid.columns ? grid.left + column + 1 : -1;
    }
  }
  const CursorView& cursor = grid.cursor;
  const bool cursor_changed =
      !cursor_known_ || cursor.visible != cursor_.visible ||
      (cursor.visible && (cursor.row != cursor_.row || cursor.column != cursor_.column ||
                          cursor.block != cursor_.block));
  // Drawing cells moves the terminal's cursor, so a visible one is put back even when the grid's
  // own cursor did not change.
  if (cursor_changed || (cursor.visible && (row_ != cursor.row || column_ != cursor.column))) {
    if (cursor.visible) {
      MoveTo(cursor.row, cursor.column, out);
      *out += cursor.block ? "\x1b[2 q" : "\x1b[4 q";
      *out += "\x1b[?25h";
    } else {
      *out += "\x1b[?25l";
    }
    cursor_ = cursor;
    cursor_known_ = true;
  }
  // This must come after the drawing, which compares against the previous grid.
  shown_ = grid;
  valid_ = true;
}

}  // namespace host::term
