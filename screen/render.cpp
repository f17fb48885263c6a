// The screen as the monitor shows it. Text modes go through the attribute
// controller as a VGA draws them: 9 x 16 cells from the 8 x 16 font, the
// 9th column a copy of the 8th for the line-drawing characters C0h-DFh and
// background otherwise; attribute bit 7 blinks the foreground over a
// background of colours 0-7; the cursor is a block of scan lines in the
// foreground colour of its cell. Graphics modes show each pixel value
// through the palette registers and the DAC.
#include "screen/render.h"

#include <algorithm>

#include "pc/machine.h"

namespace screen {
namespace {

// Draws the machine's current screen into a frame of packed 00RRGGBB pixels. RenderFrame picks the
// text or the graphics path by the machine's mode, and each path sizes the frame itself. Text
// cells pass through DecodeAttribute for colours and CursorScanLines for the cursor's extent.
// ScreenBlinks uses the same two functions, so its answer about whether the blink phase matters
// stays in step with what is drawn.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr uint8_t kLineGraphicsFirst = 0xC0;
constexpr uint8_t kLineGraphicsLast = 0xDF;
constexpr uint8_t kCursorHidden = 0x20;
constexpr uint8_t kMonoMode = 7;
constexpr int kUnderlineRow = 14;

uint32_t Pack(const std::array<uint8_t, 3>& rgb) {
  return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

}  // namespace

// In colour, 1Eh gives foreground 14 on background 1. In mono, 07h gives 7 on 0, 0Fh gives 15 on
// 0, 70h gives 0 on 7, and 01h gives 7 on 0 underlined. Blink comes from bit 7 in both.
AttributeLook DecodeAttribute(uint8_t attr, bool mono) {
  AttributeLook look;
  look.fg = static_cast<uint8_t>(attr & 0x0F);
  look.bg = static_cast<uint8_t>((attr >> 4) & 0x07);
  look.blink = (attr & 0x80) != 0;
  if (mono) {
    // The monochrome adapter knows normal, bright, reverse, underline and
    // invisible rather than colours.
    const bool bright = (attr & 0x08) != 0;
    // The mask 77h leaves out the bright and blink bits, so 08h, 80h and 88h are invisible too.
    if ((attr & 0x77) == 0x00) {
      look.fg = 0;
      look.bg = 0;
    } else if ((attr & 0x77) == 0x70) {
      look.fg = 0;
      look.bg = 7;
    } else {
      look.fg = static_cast<uint8_t>(bright ? 15 : 7);
      look.bg = 0;
      look.underline = (attr & 0x07) == 0x01;
    }
  }
  return look;
}

// Turns the cursor's start and end lines into inclusive rows of a 16-line cell. Returns false,
// with *first and *last untouched, when the cursor is hidden or its range is empty.
bool CursorScanLines(const pc::CursorState& cursor, bool mono, int* first, int* last) {
  if ((cursor.start & kCursorHidden) != 0) {
    return false;
  }
  int start = cursor.start & 0x1F;
  int end = cursor.end & 0x1F;
  if (start > end) {
    return false;  // a VGA shows no cursor when start lies below end
  }
  const int units = mono ? 14 : 8;
  // Programs may give lines for a cell of 8 rows, or 14 in mono, and these are stretched to 16.
  // Colour 6-7 becomes 12-15; mono 11-12 becomes 12-13. An end beyond those units is taken as
  // already counting 16 rows, so 13-14 in colour stays as it is.
  if (end < units) {
    start = start * kCellHeight / units;
    end = (end + 1) * kCellHeight / units - 1;
  }
  *first = std::min(start, kCellHeight - 1);
  *last = std::min(end, kCellHeight - 1);
  return true;
}

namespace {

void RenderText(const pc::Machine& machine, const Font& font, bool blink_on, bool cursor_on,
                Frame* frame) {
  const int columns = machine.TextColumns();
  const int rows = machine.TextRows();
  const bool mono = machine.Mode().bios_mode == kMonoMode;
  frame->width = columns * kCellWidth;
  frame->height = rows * kCellHeight;
  frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height, 0);

  std::array<uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i) {
    colour[i] = Pack(machine.ShownColour(static_cast<uint8_t>(i)));
  }
  // A font that is missing or too short draws blank glyphs instead of reading past its data;
  // colours, underline and cursor still appear.
  const bool font_ok =
      font.height > 0 && font.glyphs.size() >= 256 * static_cast<size_t>(font.height);
  // Row y of a 16-line cell shows this row of the font's glyph.
  std::array<int, kCellHeight> glyph_row{};
  // An 8-line font shows each row twice, and a 32-line font shows every other row.
  for (int y = 0; y < kCellHeight; ++y) {
    glyph_row[y] = font_ok ? y * font.height / kCellHeight : 0;
  }

  const pc::CursorState cursor = machine.Cursor();
  int cursor_first = 0;
  int cursor_last = -1;
  const bool cursor_shown = cursor_on && cursor.row < rows && cursor.column < columns &&
                            CursorScanLines(cursor, mono, &cursor_first, &cursor_last);

  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const pc::TextCell cell = machine.Cell(row, column);
      const AttributeLook c = DecodeAttribute(cell.attr, mono);
      // In the off phase the glyph is drawn in the background colour, which blanks it without a
      // separate path.
      const bool hidden = c.blink && !blink_on;
      const uint32_t fg = colour[hidden ? c.bg : c.fg];
      const uint32_t bg = colour[c.bg];
      const bool line_graphics = cell.ch >= kLineGraphicsFirst && cell.ch <= kLineGraphicsLast;
      const bool is_cursor = cursor_shown && row == cursor.row && column == cursor.column;
      // Taken from the attribute's foreground and not from fg, so the cursor stays visible over
      // text in its off phase.
      const uint32_t cursor_colour = colour[c.fg];
      const uint8_t* glyph =
          font_ok ? font.glyphs.data() + static_cast<size_t>(cell.ch) * font.height : nullptr;
      uint32_t* out = frame->pixels.data() + static_cast<size_t>(row) * kCellHeight * frame->width +
                      column * kCellWidth;
      for (int y = 0; y < kCellHeight; ++y, out += frame->width) {
        unsigned bits = glyph != nullptr ? glyph[glyph_row[y]] : 0u;
        if (c.underline && !hidden && y == kUnderlineRow) {
          bits = 0xFF;
        }
        // The cursor covers all nine columns and replaces the glyph and underline on its rows.
        if (is_cursor && y >= cursor_first && y <= cursor_last) {
          std::fill(out, out + kCellWidth, cursor_colour);
          continue;
        }
        for (int x = 0; x < 8; ++x) {
          out[x] = (bits & (0x80u >> x)) != 0 ? fg : bg;
        }
        // Bit 0 is the 8th pixel; repeating it joins horizontal lines across neighbouring cells.
        out[8] = line_graphics && (bits & 0x01) != 0 ? fg : bg;
      }
    }
  }
}

void RenderGraphics(const pc::Machine& machine, Frame* frame) {
  const pc::ModeInfo& mode = machine.Mode();
  frame->width = mode.width;
  frame->height = mode.height;
  // No clearing is needed, as both paths below write every pixel.
  frame->pixels.resize(static_cast<size_t>(frame->width) * frame->height);

  std::array<uint32_t, 256> colour{};
  for (int i = 0; i < 256; ++i) {
    colour[i] = Pack(machine.ShownColour(static_cast<uint8_t>(i)));
  }
  const uint8_t* source = machine.Pixels();
  // With no pixel data the whole frame takes the colour of value 0.
  if (source == nullptr) {
    std::fill(frame->pixels.begin(), frame->pixels.end(), colour[0]);
    return;
  }
  const size_t count = frame->pixels.size();
  uint32_t* out = frame->pixels.data();
  // The source must hold width * height bytes, one a pixel without padding. A byte cannot exceed
  // the 256 colours, so the lookup needs no check.
  for (size_t i = 0; i < count; ++i) {
    out[i] = colour[source[i]];
  }
}

}  // namespace

// Tells whether the two blink phases can differ on screen. The cursor is tested first, as it
// settles the answer without a scan of the cells.
bool ScreenBlinks(const pc::Machine& machine) {
  if (machine.InGraphicsMode()) {
    return false;
  }
  const bool mono = machine.Mode().bios_mode == kMonoMode;
  const pc::CursorState cursor = machine.Cursor();
  int first = 0;
  int last = 0;
  if (cursor.row < machine.TextRows() && cursor.column < machine.TextColumns() &&
      CursorScanLines(cursor, mono, &first, &last)) {
    return true;
  }
  for (int row = 0; row < machine.TextRows(); ++row) {
    for (int column = 0; column < machine.TextColumns(); ++column) {
      const AttributeLook look = DecodeAttribute(machine.Cell(row, column).attr, mono);
      // A blinking cell whose two colours are equal looks the same in both phases and does not
      // count.
      if (look.blink && look.fg != look.bg) {
        return true;
      }
    }
  }
  return false;
}

// Blinks text and cursor together; the other overload lets a caller set the two phases apart.
void RenderFrame(const pc::Machine& machine, const Font& font, bool blink_on, Frame* frame) {
  RenderFrame(machine, font, blink_on, blink_on, frame);
}

void RenderFrame(const pc::Machine& machine, const Font& font, bool text_blink_on, bool cursor_on,
                 Frame* frame) {
  if (machine.InGraphicsMode()) {
    RenderGraphics(machine, frame);
  } else {
    RenderText(machine, font, text_blink_on, cursor_on, frame);
  }
}

}  // namespace screen
