// The 8-bit PCX format: 128-byte header, run-length rows, 768-byte palette
// trailer after a byte 12. Pure code over bytes; the kit moves the bytes
// through DOS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/line.h"

namespace svgakit {

inline constexpr size_t kPcxHeaderSize = 128;
inline constexpr size_t kPcxTrailerSize = 769;  // the byte 12 and 768 palette bytes
inline constexpr uint8_t kPcxPaletteMark = 12;
inline constexpr int kPcxMaxRun = 63;

using Palette = std::array<uint8_t, 768>;  // red, green, blue of entries 0 to 255

struct PcxHeader {
  uint8_t manufacturer = 0;
  uint8_t version = 0;
  uint8_t encoding = 0;
  uint8_t bits_per_pixel = 0;
  int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  int16_t h_res = 0, v_res = 0;
  uint8_t planes = 0;
  uint16_t bytes_per_line = 0;
  uint16_t palette_info = 0;

  int Width() const { return int{x_max} - x_min + 1; }
  int Height() const { return int{y_max} - y_min + 1; }
};

// Reads the fields of a header; bytes missing from a short file count as 0.
PcxHeader ParsePcxHeader(std::span<const uint8_t> bytes);
// The 128 header bytes of a picture as the capture writes it.
std::array<uint8_t, kPcxHeaderSize> MakePcxHeader(int width, int height, int h_res, int v_res);

// 1 when the header can be decoded; -1 manufacturer not 10, version not 5 or
// more than 8 bits per pixel; -2 encoding not run-length.
int16_t CheckPcxHeader(const PcxHeader& header);

// Decodes the image data that follows the header, fed in pieces of any
// size, onto `target` with the picture's top-left corner at (x, y), clipped
// to `clip`. Rows are decoded whole into a row buffer and their visible part
// copied, so no write leaves the row or the clip; a row of one value whose
// input is all there is filled onto the target at once.
class PcxDecoder {
 public:
  PcxDecoder(const PcxHeader& header, gfx::Canvas target, gfx::Rect clip, int x, int y);
  // Decodes from `data` up to the end of the current row and returns the
  // bytes used; `*shown` grows by the pixels that reached the target.
  size_t Feed(std::span<const uint8_t> data, gfx::PixelOp op, uint64_t* shown);
  bool Done() const { return row_ >= height_; }

 private:
  uint64_t FinishRow(gfx::PixelOp op);
  // Moves on to the next row and gives where its visible part starts on the
  // target, with its offset in the row and its length; nullptr when none of
  // it shows.
  uint8_t* NextRowOnTarget(size_t* offset, size_t* n);

  gfx::Canvas target_;
  gfx::Rect clip_;
  int x_ = 0, y_ = 0;
  int width_ = 0;   // picture pixels per row (the rest of a row is padding)
  int height_ = 0;  // rows
  int row_ = 0;
  // Room after the row for the decoder's word stores (a run is at most 63
  // bytes).
  static constexpr size_t kRowSlack = 64;
  size_t row_bytes_ = 0;       // bytes_per_line
  std::vector<uint8_t> line_;  // row_bytes_ and the slack
  size_t fill_ = 0;
  int pending_run_ = -1;  // a count byte seen at the end of the last piece
};

// Appends the run-length encoding of one row to `out`.
void EncodePcxRow(std::span<const uint8_t> row, std::vector<uint8_t>* out);

// The codecs' ways through the bytes, each giving the same results: the
// portable one (words of 8 bytes), one with the byte shuffles of SSSE3, a
// wide one whose decoder finds count bytes in AVX2's 32-byte registers (and
// uses BMI, BMI2, POPCNT), and one whose decoder packs 64 bytes at once
// with AVX-512's byte compress (AVX512BW, AVX512VBMI2, and what the wide
// one needs); the last two encode with the shuffles.
enum class PcxPath : uint8_t { Portable, Shuffle, Wide, Compress };
// The paths this processor can take, from the portable one to the fastest;
// the codecs take the fastest unless told otherwise.
std::span<const PcxPath> PcxPaths();
PcxPath CurrentPcxPath();
// Makes both codecs take `path` from now on (tests and benchmarks compare
// the paths); false, changing nothing, when the processor lacks it.
bool UsePcxPath(PcxPath path);
const char* PcxPathName(PcxPath path);

}  // namespace svgakit
