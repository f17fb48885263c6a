// Graphics modes at the terminal's own pixels: sixel images (colour
// registers set from the emulated palette, one byte a pixel) or the kitty
// graphics protocol, fitted to the terminal's cells with the display shape
// of the mode, and sent again only where the screen changed (sixel bands)
// or when it changed (kitty images). Nothing here touches the tty.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/detect.h"
#include "screen/scale.h"

namespace pc {
class Machine;
}

namespace host::term {

// A picture of palette indexes.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;        // row-major, width * height
  std::array<uint32_t, 256> palette{};  // 0x00RRGGBB of each index
  bool operator==(const IndexedPicture&) const = default;
};

// The machine's graphics screen: its pixel values and what each shows as.
void TakeFrame(const pc::Machine& machine, IndexedPicture* frame);

inline constexpr int kSixelBand = 6;  // rows of pixels in one line of sixels

// One sixel image of `picture`: the bands whose flag in `bands` is set (all
// of them when `bands` is empty) are drawn, the others skipped over and
// left as the terminal shows them. Only colours the drawn bands use get a
// register. Appends the whole device control string to *out.
void EncodeSixel(const IndexedPicture& picture, const std::vector<bool>& bands, std::string* out);

// Base64 of `bytes`, as the kitty protocol carries its pixels.
std::string Base64(const std::vector<uint8_t>& bytes);

// The terminal's text area: its size in cells and the size of one cell
// in pixels.
struct CellArea {
  int columns = 80;
  int rows = 24;
  int cell_width = 8;
  int cell_height = 16;
  bool operator==(const CellArea&) const = default;
};

class PixelWriter {
 public:
  explicit PixelWriter(PixelProtocol protocol) : protocol_(protocol) {}
  PixelProtocol protocol() const { return protocol_; }
  // The next Update sends the whole picture.
  void Invalidate() { valid_ = false; }
  // Appends what brings the terminal to `frame` (the mode's pixels at one
  // byte each, and its palette) shown in `area` with `aspect`.
  void Update(const IndexedPicture& frame, CellArea area, pc::Aspect aspect, std::string* out);
  // Appends what takes the pictures off the terminal (kitty's images stay
  // under the text otherwise).
  void Clear(std::string* out);

 private:
  void UpdateSixel(const IndexedPicture& frame, CellArea area, pc::Aspect aspect, std::string* out);
  void UpdateKitty(const IndexedPicture& frame, CellArea area, pc::Aspect aspect, std::string* out);

  PixelProtocol protocol_;
  bool valid_ = false;
  CellArea area_;
  pc::Aspect aspect_ = pc::Aspect::FourThree;
  IndexedPicture shown_;  // what the terminal shows: scaled (sixel) or the mode's own (kitty)
  IndexedPicture scaled_;  // scratch
  screen::Scaler scaler_;
  bool kitty_image_ = false;
};

}  // namespace host::term
