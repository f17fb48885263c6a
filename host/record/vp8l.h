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
// No other transform and one group of prefix codes: the pixels are read
// once (against the picture before them, 32 at a time), and the rest of
// the work is on the colour indexes and what was found in them. More
// colours than a table holds are coded as ARGB literals and copies, with a
// colour cache: 1024 places, each holding the last colour seen whose hash
// is that place.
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
  // Replaces `out` with the coded image (the chunk's body, without its
  // name, size or padding).
  void Encode(const Vp8lImage& image, std::vector<uint8_t>* out);

  // One thing found in the pixels, as it is coded: a literal (`green` its
  // green value, `value` the whole pixel: a colour index in the green
  // channel or an ARGB colour, `distance` kNoDistance) or a copy (`green`
  // 256 + its length's prefix symbol, `value` the length's extra bits and
  // `extra_bits` how many, `distance` the prefix symbol of its distance:
  // 0 for the row above, 1 for the pixel before).
  struct Token {
    uint32_t value;
    uint16_t green;
    uint8_t distance;
    uint8_t extra_bits;
  };
  static constexpr uint8_t kNoDistance = 40;

 private:
  // Index image and colour table; false when there are too many colours.
  bool Index(const Vp8lImage& image);
  void Direct(const Vp8lImage& image);

  std::vector<uint8_t> index_;   // a colour index a pixel
  std::vector<uint8_t> packed_;  // the indexes as bundled pixels
  std::vector<uint32_t> argb_;   // the pixels when the colours do not fit a table
  // The index of a colour, a new one if need be; -1 when the table is full.
  int Lookup(uint32_t rgb) {
    rgb &= 0xFFFFFFu;
    return rgb == last_rgb_ ? last_index_ : Find(rgb);
  }
  int Find(uint32_t rgb);

  static constexpr int kSlotBits = 10;
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  static constexpr uint32_t kNoColour = 0xFFFFFFFFu;
  std::vector<uint32_t> colours_;
  std::array<uint32_t, kSlots> slot_colour_{};  // an open hash of colour -> index
  std::array<int16_t, kSlots> slot_index_{};
  uint32_t last_rgb_ = kNoColour;  // the colour looked up last, and its index
  int last_index_ = 0;
  std::vector<Token> tokens_;
  std::vector<uint8_t> bytes_;          // the coded image as it is written
  std::array<uint32_t, 1024> cache_{};  // the colour cache of ARGB images, by hash
};

}  // namespace host
