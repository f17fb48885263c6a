// The screen as a person sees it: text modes drawn with the 8 x 16 font in
// 9-pixel cells, graphics through the palette registers and the DAC.
// Shared by the window and the PNG snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class Machine;

// A PSF font of 256 glyphs, 8 pixels wide.
struct Font {
  int height = 16;
  std::vector<uint8_t> glyphs;  // 256 * height bytes, one row a byte, bit 7 leftmost
  // Reads a PSF1 or PSF2 file, gzip-compressed or not. False with *error set.
  static bool Load(const std::string& path, Font* font, std::string* error);
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major
};

// Renders the current screen. `blink_on` is the phase of blinking text and
// of the cursor (both shown when true).
void RenderFrame(const Machine& machine, const Font& font, bool blink_on, Frame* frame);
// The same with separate phases, for hosts that blink the cursor twice as
// fast as the text, as a VGA does.
void RenderFrame(const Machine& machine, const Font& font, bool text_blink_on, bool cursor_on,
                 Frame* frame);

}  // namespace pc
