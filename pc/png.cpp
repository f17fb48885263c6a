// PNG encoding of a rendered frame: 8-bit RGB, filter 0 on every row,
// deflated with zlib.
#include <zlib.h>

#include "pc/machine_impl.h"

namespace pc {
namespace {

// Appends the value high byte first, the order PNG uses: 320 becomes 00 00 01 40.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<uint8_t>(v >> shift));
  }
}

// `type` must point to at least four characters, as exactly four are copied.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and the data but not the
  // length.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out->data() + start, static_cast<uInt>(out->size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> EncodePng(const Frame& frame) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(&header, static_cast<uint32_t>(frame.width));
  Put32(&header, static_cast<uint32_t>(frame.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
  Chunk(&out, "IHDR", header);

  std::vector<uint8_t> raw;
  // Each row takes one filter byte and three bytes a pixel: 320 x 200 needs 200 * 961 = 192200
  // bytes.
  raw.reserve(static_cast<size_t>(frame.height) * (1 + 3 * static_cast<size_t>(frame.width)));
  for (int y = 0; y < frame.height; ++y) {
    raw.push_back(0);
    const uint32_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      raw.push_back(static_cast<uint8_t>(row[x] >> 16));
      raw.push_back(static_cast<uint8_t>(row[x] >> 8));
      raw.push_back(static_cast<uint8_t>(row[x]));
    }
  }
  // `size` goes into compress2 as the room available and comes back as the bytes used, hence the
  // resize before the chunk is written.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    // An empty vector tells the caller that compression failed.
    return {};
  }
  packed.resize(size);
  Chunk(&out, "IDAT", packed);
  Chunk(&out, "IEND", {});
  return out;
}

}  // namespace pc
