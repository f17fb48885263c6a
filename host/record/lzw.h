// The LZW coder of GIF image data.
//
// Recordings code mostly pixels that did not change, all given one
// transparent index; so runs of one index are the common case, and the
// coder finds them a machine word at a time and codes them without looking
// each pixel up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// A rectangle of palette indexes to code: `height` rows of `width` pixels,
// rows `pitch` bytes apart. With `before` (the picture the rectangle is
// drawn over, with the same pitch), every pixel equal to the one before it
// is coded as `common`, the transparent index, which no other pixel of the
// rectangle may use; without it, `common` is the index expected most.
struct LzwImage {
  const uint8_t* now = nullptr;
  const uint8_t* before = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
  int min_bits = 2;  // the code size announced before the data, 2 to 8
  int common = 0;
};

class LzwCoder {
 public:
  LzwCoder() { table_.fill(kEmpty); }

  // Appends the image data to `out`: sub-blocks of a length byte and up to
  // 255 bytes, and the empty block that ends them.
  void Encode(const LzwImage& image, std::vector<uint8_t>* out);

 private:
  static constexpr int kMaxCodes = 4096;
  static constexpr int kHashBits = 13;
  static constexpr uint32_t kHashSize = 1u << kHashBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  template <bool kOver>
  size_t Code(const LzwImage& image, uint8_t* out);

  // The table of strings: an open hash of (prefix code, pixel) -> code for
  // strings that end in another pixel than the common one; those that end
  // in it are found by their prefix in common_next_, and the strings of
  // nothing but n common pixels by n in run_code_. The slots of table_
  // filled since it was last emptied are listed in filled_at_, so that
  // starting again empties those alone.
  std::array<uint32_t, kHashSize> table_;
  std::array<uint16_t, kMaxCodes> filled_at_{};
  size_t filled_ = 0;
  std::array<int16_t, kMaxCodes> common_next_{};
  std::array<int16_t, kMaxCodes + 1> run_code_{};
  std::vector<uint8_t> bytes_;
  std::vector<uint64_t> changed_;  // a row's pixels that differ from those before, a bit each
};

}  // namespace host
