// The PCX reader on arbitrary file contents: header checks, the palette
// position and the row decoder fed in pieces of varying size, on every path
// of the processor against the portable one. Decoded rows encoded again
// must decode to the same pixels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vort/svgakit/pcx.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

std::vector<uint8_t> DecodeInPieces(const svgakit::PcxHeader& header, std::span<const uint8_t> data,
                                    size_t piece, gfx::Rect clip = {3, 2, kWidth - 4, kHeight - 3},
                                    int x = -5, int y = -1) {
  std::vector<uint8_t> screen(kWidth * kHeight, 0);
  const gfx::Canvas canvas{screen.data(), kWidth, kHeight, kWidth};
  svgakit::PcxDecoder decoder(header, canvas, clip, x, y);
  uint64_t shown = 0;
  while (!data.empty() && !decoder.Done()) {
    auto part = data.first(std::min(piece, data.size()));
    while (!part.empty() && !decoder.Done()) {
      const size_t used = decoder.Feed(part, gfx::PixelOp::Set, &shown);
      part = part.subspan(used);
      data = data.subspan(used);
    }
  }
  if (shown > static_cast<uint64_t>(kWidth) * kHeight) {
    std::abort();
  }
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::span<const uint8_t> file(bytes, size);
  const svgakit::PcxHeader header =
      svgakit::ParsePcxHeader(file.first(std::min(size, svgakit::kPcxHeaderSize)));
  if (svgakit::CheckPcxHeader(header) != 1) {
    return 0;
  }
  if (size >= svgakit::kPcxTrailerSize) {
    volatile uint8_t mark = file[size - svgakit::kPcxTrailerSize];
    (void)mark;
  }
  const auto data = file.subspan(std::min(size, svgakit::kPcxHeaderSize));
  const size_t piece = 1 + (size % 7);
  // The whole file on the portable path, then in pieces on a path the
  // input picks: the result must depend neither on how the file is read
  // nor on the path.
  const std::span<const svgakit::PcxPath> paths = svgakit::PcxPaths();
  svgakit::UsePcxPath(svgakit::PcxPath::Portable);
  const std::vector<uint8_t> whole = DecodeInPieces(header, data, data.size() + 1);
  svgakit::UsePcxPath(paths[(size / 7) % paths.size()]);
  if (DecodeInPieces(header, data, piece) != whole) {
    std::abort();
  }
  // The whole file on that path too: its block decoders take runs of 64
  // bytes, which pieces never hold.
  if (DecodeInPieces(header, data, data.size() + 1) != whole) {
    std::abort();
  }
  // The screen it made, encoded as the capture does, decodes to itself.
  std::vector<uint8_t> encoded;
  for (int row = 0; row < kHeight; ++row) {
    svgakit::EncodePcxRow(std::span<const uint8_t>(whole).subspan(row * kWidth, kWidth), &encoded);
  }
  const auto head = svgakit::MakePcxHeader(kWidth, kHeight, kWidth, kHeight);
  const svgakit::PcxHeader again = svgakit::ParsePcxHeader(head);
  if (DecodeInPieces(again, encoded, piece, gfx::Rect{0, 0, kWidth - 1, kHeight - 1}, 0, 0) !=
      whole) {
    std::abort();
  }
  return 0;
}
