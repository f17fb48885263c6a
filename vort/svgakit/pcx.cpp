#include "vort/svgakit/pcx.h"

#include <algorithm>
#include <cstring>

namespace svgakit {

namespace {

uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t lo = at < bytes.size() ? bytes[at] : 0;
  const uint8_t hi = at + 1 < bytes.size() ? bytes[at + 1] : 0;
  return static_cast<uint16_t>(lo | (hi << 8));
}

uint8_t Byte(std::span<const uint8_t> bytes, size_t at) {
  return at < bytes.size() ? bytes[at] : 0;
}

void PutWord(std::span<uint8_t> bytes, size_t at, int value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

PcxHeader ParsePcxHeader(std::span<const uint8_t> bytes) {
  PcxHeader h;
  h.manufacturer = Byte(bytes, 0);
  h.version = Byte(bytes, 1);
  h.encoding = Byte(bytes, 2);
  h.bits_per_pixel = Byte(bytes, 3);
  h.x_min = static_cast<int16_t>(Word(bytes, 4));
  h.y_min = static_cast<int16_t>(Word(bytes, 6));
  h.x_max = static_cast<int16_t>(Word(bytes, 8));
  h.y_max = static_cast<int16_t>(Word(bytes, 10));
  h.h_res = static_cast<int16_t>(Word(bytes, 12));
  h.v_res = static_cast<int16_t>(Word(bytes, 14));
  h.planes = Byte(bytes, 65);
  h.bytes_per_line = Word(bytes, 66);
  h.palette_info = Word(bytes, 68);
  return h;
}

std::array<uint8_t, kPcxHeaderSize> MakePcxHeader(int width, int height, int h_res, int v_res) {
  std::array<uint8_t, kPcxHeaderSize> h{};
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  PutWord(h, 8, width - 1);
  PutWord(h, 10, height - 1);
  PutWord(h, 12, h_res);
  PutWord(h, 14, v_res);
  h[65] = 1;
  PutWord(h, 66, width + (width & 1));
  PutWord(h, 68, 1);
  return h;
}

int16_t CheckPcxHeader(const PcxHeader& header) {
  if (header.manufacturer != 10 || header.version != 5 || header.bits_per_pixel > 8) {
    return -1;
  }
  if (header.encoding != 1) {
    return -2;
  }
  return 1;
}

PcxDecoder::PcxDecoder(const PcxHeader& header, gfx::Canvas target, gfx::Rect clip, int x, int y)
    : target_(target),
      clip_(gfx::ClipToCanvas(clip, target)),
      x_(x),
      y_(y),
      width_(std::max(0, std::min(header.Width(), int{header.bytes_per_line}))),
      height_(std::max(0, header.Height())),
      line_(header.bytes_per_line) {
  if (line_.empty()) {
    height_ = 0;  // rows of no bytes hold no pixels
  }
}

uint64_t PcxDecoder::FinishRow(gfx::PixelOp op) {
  fill_ = 0;
  const int64_t y = int64_t{y_} + row_;
  ++row_;
  if (y < clip_.y1 || y > clip_.y2 || gfx::IsEmpty(clip_)) {
    return 0;
  }
  const int64_t left = std::max<int64_t>(clip_.x1, x_);
  const int64_t right = std::min<int64_t>(clip_.x2, int64_t{x_} + width_ - 1);
  if (left > right) {
    return 0;
  }
  const uint8_t* from = line_.data() + (left - x_);
  uint8_t* to = target_.pixels + y * target_.pitch + left;
  const auto n = static_cast<size_t>(right - left + 1);
  switch (op) {
    case gfx::PixelOp::Set:
      std::memcpy(to, from, n);
      break;
    case gfx::PixelOp::Xor:
      for (size_t i = 0; i < n; ++i) {
        to[i] ^= from[i];
      }
      break;
    case gfx::PixelOp::And:
      for (size_t i = 0; i < n; ++i) {
        to[i] &= from[i];
      }
      break;
    case gfx::PixelOp::Or:
      for (size_t i = 0; i < n; ++i) {
        to[i] |= from[i];
      }
      break;
  }
  return n;
}

size_t PcxDecoder::Feed(std::span<const uint8_t> data, gfx::PixelOp op, uint64_t* shown) {
  const uint8_t* p = data.data();
  const uint8_t* const end = p + data.size();
  if (Done()) {
    return 0;
  }
  const size_t row_bytes = line_.size();
  uint8_t* const line = line_.data();
  // A local count: stores into the row could alias the member.
  size_t fill = fill_;
  if (pending_run_ >= 0 && p != end) {
    // A count byte ended the last piece: this byte is its value. A run that
    // would pass the row's end is cut there.
    const size_t n = std::min<size_t>(static_cast<size_t>(pending_run_), row_bytes - fill);
    std::memset(line + fill, *p++, n);
    fill += n;
    pending_run_ = -1;
  }
  while (p != end && fill < row_bytes) {
    const uint8_t b = *p;
    if (b < 0xC0) {
      line[fill++] = b;
      ++p;
    } else if (p + 1 != end) {
      const size_t n = std::min<size_t>(b & 0x3Fu, row_bytes - fill);
      std::memset(line + fill, p[1], n);
      fill += n;
      p += 2;
    } else {
      pending_run_ = b & 0x3F;
      ++p;
    }
  }
  fill_ = fill;
  if (fill_ == row_bytes) {
    *shown += FinishRow(op);
  }
  return static_cast<size_t>(p - data.data());
}

void EncodePcxRow(std::span<const uint8_t> row, std::vector<uint8_t>* out) {
  const size_t n = row.size();
  const size_t start = out->size();
  out->resize(start + 2 * n);  // the worst case: every byte a pair
  uint8_t* o = out->data() + start;
  size_t i = 0;
  while (i < n) {
    const uint8_t v = row[i];
    const size_t limit = std::min(n, i + kPcxMaxRun);
    size_t j = i + 1;
    while (j < limit && row[j] == v) {
      ++j;
    }
    const size_t run = j - i;
    if (run > 1 || v >= 0xC0) {
      *o++ = static_cast<uint8_t>(0xC0 | run);
      *o++ = v;
    } else {
      *o++ = v;
    }
    i = j;
  }
  out->resize(static_cast<size_t>(o - out->data()));
}

}  // namespace svgakit
