// The lossless WebP image coder of WebP recordings: one frame's rectangle
// as the body of a "VP8L" chunk.
//
// A recording's frames are mostly pixels that did not change, transparent,
// drawn over by a few colours; so the coder puts the colours in a colour
// table whenever they fit (256 at most, transparent among them; with 16 or
// fewer, two to eight pixels share a byte), finds runs of one value and
// rows that repeat the row above a machine word at a time, codes them as
// copies from one pixel back or one row up, and everything else as
// literals, each kind with a prefix code built from the frame's own counts.
// No other transform, no colour cache and one group of prefix codes: the
// frames are coded in one pass over their pixels and one over what was
// found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// A rectangle of 0x00RRGGBB pixels to code: `height` rows of `width`
// pixels (each 1 to 16384), rows `pitch` pixels apart. With `before` (the
// picture the rectangle is drawn over, with the same pitch), every pixel
// equal to the one before it is coded as transparent black (0x00000000)
// and every other one as opaque; without it, every pixel is opaque.
struct Vp8lImage {
  const uint32_t* now = nullptr;
  const uint32_t* before = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
};

class Vp8lCoder {
 public:
  static constexpr int kMaxSide = 16384;

  // Replaces `out` with the coded image (the chunk's body, without its
  // name, size or padding).
  void Encode(const Vp8lImage& image, std::vector<uint8_t>* out);

  // One thing found in the pixels: a literal (`distance` 0, `value` the
  // pixel: a colour index or an ARGB colour) or a copy of `value` pixels
  // from `distance` back, as the format codes distances (1: the row above,
  // 2: the pixel before, n + 120: n pixels back).
  struct Token {
    uint32_t value;
    uint32_t distance;
  };

 private:
  // Index image and colour table; false when there are too many colours.
  bool Index(const Vp8lImage& image);
  void Direct(const Vp8lImage& image);

  std::vector<uint8_t> index_;   // a colour index a pixel
  std::vector<uint8_t> packed_;  // the indexes as bundled pixels
  std::vector<uint32_t> argb_;   // the pixels when the colours do not fit a table
  std::vector<uint32_t> colours_;
  std::array<uint32_t, 1024> slot_colour_{};  // an open hash of colour -> index
  std::array<int16_t, 1024> slot_index_{};
  std::vector<Token> tokens_;
};

}  // namespace host
