// The screen as a person sees it: text modes drawn with the 8 x 16 font in
// 9-pixel cells, graphics through the palette registers and the DAC.
// Shared by every display and the PNG snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/font.h"

namespace pc {
class Machine;
struct CursorState;
}  // namespace pc

namespace screen {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major
};

// How a text attribute shows: colour numbers 0-15 for foreground and
// background, and whether the cell is underlined (monochrome adapter) or
// blinks (bit 7: the foreground blinks over a background of 0-7). `mono` is
// the monochrome text mode 7, whose attributes are not colours.
struct AttributeLook {
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool underline = false;
  bool blink = false;
};
AttributeLook DecodeAttribute(uint8_t attr, bool mono);

// The hardware cursor's rows within a 16-row cell: false when it is hidden
// (start bit 5) or shows nothing. Shapes in the 8 rows of a colour card
// (or 14 of a monochrome one) are scaled to 16, as a VGA BIOS does.
bool CursorScanLines(const pc::CursorState& cursor, bool mono, int* first, int* last);

// Whether the picture changes with the blink phases: a text screen with
// the cursor on it or with blinking cells. Graphics modes never blink.
bool ScreenBlinks(const pc::Machine& machine);

// Renders the current screen. `blink_on` is the phase of blinking text and
// of the cursor (both shown when true).
void RenderFrame(const pc::Machine& machine, const Font& font, bool blink_on, Frame* frame);
// The same with separate phases, for hosts that blink the cursor twice as
// fast as the text, as a VGA does.
void RenderFrame(const pc::Machine& machine, const Font& font, bool text_blink_on, bool cursor_on,
                 Frame* frame);

}  // namespace screen
