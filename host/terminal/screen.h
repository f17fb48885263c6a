// The terminal's picture of the emulated screen: a grid of character cells
// with 24-bit colours, built from the text cells or (graphics modes) from
// the rendered frame as half blocks, and a writer that turns the change
// from the last grid into escape sequences. Nothing here touches the tty,
// so what goes to the terminal can be checked in a string.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "screen/render.h"
#include "screen/scale.h"

namespace pc {
class Machine;
}

namespace host::term {

struct Cell {
  char32_t ch = U' ';
  uint32_t fg = 0xAAAAAA;  // 0x00RRGGBB
  uint32_t bg = 0x000000;
  bool blink = false;
  bool underline = false;
  bool operator==(const Cell&) const = default;
};

struct CursorView {
  bool visible = false;
  int row = 0;
  int column = 0;
  bool block = false;  // a block cursor rather than an underline
};

// How colours are written: 24-bit SGR; the nearest of the 256-colour
// terminal's fixed colours (the 6 x 6 x 6 cube and the grey ramp); the 16
// colours of the terminal's own palette (the nearest PC colour, in ANSI
// order); or no colour at all, light-on-dark or reversed.
enum class ColourMode : uint8_t { TrueColour, Indexed256, Ansi16, Mono };

// The nearest colour 16-255 of a 256-colour terminal to 0x00RRGGBB.
int Nearest256(uint32_t rgb);
// The nearest of the 16 PC colours (0 black ... 15 white).
int NearestPcColour(uint32_t rgb);

// A grid of `columns` x `rows` cells, row-major, drawn with its top left
// cell at row `top`, column `left` of the terminal. A grid is never larger
// than what it shows needs: the terminal around it is left blank.
struct Grid {
  int columns = 0;
  int rows = 0;
  int top = 0;
  int left = 0;
  std::vector<Cell> cells;
  CursorView cursor;
};

// The cell a text-mode character and attribute show as. `colours` are the
// 16 colour numbers as shown (Machine::ShownColour). Every byte goes
// through the code-page-437 map, so control codes come out as glyphs.
Cell TextCell(uint8_t ch, uint8_t attr, std::span<const uint32_t, 16> colours, bool mono);

// The machine's screen in a terminal of `columns` x `rows`: text modes cell
// for cell from the top left (with the size notice when they do not fit,
// in the terminal's last row or the row under the screen, whichever is
// higher), graphics modes averaged into the largest area of the display's
// shape (`aspect`) in half-block cells (upper pixel as foreground of U+2580,
// lower as background), centred, and no larger than a cell a pixel.
void BuildGrid(const pc::Machine& machine, int columns, int rows, screen::Frame* scratch,
               Grid* grid, pc::Aspect aspect = pc::Aspect::FourThree);
// A text screen larger than the terminal shows what fits, and in the last
// row, dark on light, the notice of the size it needs, in the fullest of
// its forms that fits the terminal's width ("80 x 25 needed, terminal
// 60 x 20" where the whole sentence does not).
std::string SizeNoticeText(int needed_columns, int needed_rows, int columns, int rows);
void SizeNotice(int needed_columns, int needed_rows, int columns, int rows, Grid* grid);
// The graphics part of BuildGrid, for a rendered frame.
void FrameToHalfBlocks(const screen::Frame& frame, int columns, int rows, Grid* grid,
                       pc::Aspect aspect = pc::Aspect::FourThree);

class ScreenWriter {
 public:
  // Characters go out in `charset`, the terminal's: one that lacks a
  // glyph gets the nearest ASCII character, and graphics drawn in half
  // blocks become blanks of the two pixels' mean colour.
  explicit ScreenWriter(ColourMode mode, pc::Charset charset = pc::Charset::Utf8)
      : mode_(mode), charset_(charset) {}
  // The next Update redraws every cell (after a resize or when the screen
  // was disturbed).
  void Invalidate() { valid_ = false; }
  // Appends to *out what brings the terminal from the last grid to `grid`.
  void Update(const Grid& grid, std::string* out);

 private:
  void MoveTo(int row, int column, std::string* out);
  void SetLook(const Cell& cell, std::string* out);

  ColourMode mode_;
  pc::Charset charset_;
  bool valid_ = false;
  Grid shown_;
  // What the terminal is set to now; unknown until the first write.
  bool look_known_ = false;
  Cell look_;
  int row_ = -1;
  int column_ = -1;
  bool cursor_known_ = false;
  CursorView cursor_;
};

}  // namespace host::term
