// PNG encoding of a rendered frame: 8-bit RGB, filter 0 on every row,
// deflated with zlib. A build without zlib (the browser's) writes the same
// rows in stored deflate blocks: larger files, the same pixels.
#include "screen/png.h"

#ifndef VORTELLE_NO_ZLIB
#include <zlib.h>
#else
#include <algorithm>
#include <array>
#endif

#include "screen/render.h"

namespace screen {
namespace {

// Big-endian, as PNG lengths, sizes and CRCs and the zlib checksum are stored.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<uint8_t>(v >> shift));
  }
}

#ifdef VORTELLE_NO_ZLIB
using uLong = unsigned long;
using uInt = unsigned;

// Stands in for zlib's function of the same name, so Chunk is the same in both builds. The table
// holds the remainder of each byte value, bit-reversed, and is built on the first call. Inverting
// on entry and exit lets a result be passed back in to continue over more data; 0 starts afresh.
uLong crc32(uLong crc, const uint8_t* data, uInt size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  for (uInt i = 0; i < size; ++i) {
    c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

// A zlib stream of stored blocks of at most 65535 bytes.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // The body runs once even for empty input, because the stream needs a block marked as last. For
  // 70000 bytes it writes blocks of 65535 and 4465, and only the second carries the mark.
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    // The length goes low byte first, followed by its complement: 4465 is 1171h, written as 71 11
    // 8E EE.
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(at),
               raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 of the raw bytes: a starts at 1 and sums the bytes, b sums the values of a. A single
  // byte 01h gives a = 2 and b = 2, stored as 00020002h.
  uint32_t a = 1;
  uint32_t b = 0;
  for (const uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(&out, b << 16 | a);
  return out;
}
#endif

// Writes length, type, data and CRC. The type must have four characters, and the length counts the
// data alone.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  // The CRC covers type and data but not the length, hence start is taken after the length is
  // written.
  const uLong crc = crc32(0L, out->data() + start, static_cast<uInt>(out->size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

// Expects frame.pixels to hold width * height values, row by row.
std::vector<uint8_t> EncodePng(const Frame& frame) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(&header, static_cast<uint32_t>(frame.width));
  Put32(&header, static_cast<uint32_t>(frame.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
  Chunk(&out, "IHDR", header);

  std::vector<uint8_t> raw;
  // Each row takes its filter byte and three bytes a pixel: 720 x 400 makes 400 * 2161 = 864400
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
#ifndef VORTELLE_NO_ZLIB
  // size goes in as the room available and comes back as the bytes used, so packed is cut to it
  // afterwards.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    return {};
  }
  packed.resize(size);
#else
  const std::vector<uint8_t> packed = StoredZlib(raw);
#endif
  Chunk(&out, "IDAT", packed);
  Chunk(&out, "IEND", {});
  return out;
}

}  // namespace screen
