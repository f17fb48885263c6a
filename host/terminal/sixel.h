// Sixel pictures: the screen scaled to the terminal's own pixels, colour
// registers set from the emulated palette, one byte a pixel, and sent
// again only in the bands of six rows that changed.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/cells.h"
#include "pc/settings.h"
#include "screen/indexed.h"
#include "screen/scale.h"

namespace host::term {

inline constexpr int kSixelBand = 6;  // rows of pixels in one line of sixels

// One sixel image of `picture`: the bands whose flag in `bands` is set (all
// of them when `bands` is empty) are drawn, the others skipped over and
// left as the terminal shows them. Only colours the drawn bands use get a
// register (an index beyond the palette is black). Appends the whole
// device control string to *out; nothing for a picture whose pixels are
// fewer than its size.
void EncodeSixel(const screen::IndexedFrame& picture, const std::vector<bool>& bands,
                 std::string* out);

// The sixel picture on the terminal, and what brings it to the next.
class SixelPicture {
 public:
  // Appends what shows `frame` (the mode's pixels and palette) in `area`
  // with `aspect`. `known`: the terminal still shows the last picture sent,
  // at the same area and aspect; otherwise it is cleared and drawn whole.
  void Update(const screen::IndexedFrame& frame, CellArea area, pc::Aspect aspect, bool known,
              std::string* out);

 private:
  screen::IndexedFrame shown_;   // as the terminal shows it, scaled
  screen::IndexedFrame scaled_;  // scratch
  screen::Scaler scaler_;
};

}  // namespace host::term
