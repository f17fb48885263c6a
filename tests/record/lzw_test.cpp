// The GIF image data coder, read back by a plain LZW decoder of the kind
// every GIF reader has: pictures that fill the table many times over, runs
// longer than any string and across rows, every code size, and pixels
// drawn over an earlier picture.
#include "host/record/lzw.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// The pixels coded in `blocks` (sub-blocks ending in an empty one).
std::vector<uint8_t> Decode(const std::vector<uint8_t>& blocks, int min_bits) {
  std::vector<uint8_t> data;
  size_t at = 0;
  while (at < blocks.size() && blocks[at] != 0) {
    const size_t n = blocks[at];
    EXPECT_LE(at + 1 + n, blocks.size());
    data.insert(data.end(), blocks.begin() + static_cast<ptrdiff_t>(at + 1),
                blocks.begin() + static_cast<ptrdiff_t>(std::min(at + 1 + n, blocks.size())));
    at += 1 + n;
  }
  EXPECT_EQ(at + 1, blocks.size()) << "the data does not end in one empty block";

  const int clear = 1 << min_bits;
  std::vector<std::vector<uint8_t>> table;
  int width = 0;
  const auto reset = [&] {
    table.assign(static_cast<size_t>(clear + 2), {});
    for (int i = 0; i < clear; ++i) {
      table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i)};
    }
    width = min_bits + 1;
  };
  reset();
  std::vector<uint8_t> pixels;
  size_t bit = 0;
  int prev = -1;
  while (bit + static_cast<size_t>(width) <= data.size() * 8) {
    int code = 0;
    for (int b = 0; b < width; ++b, ++bit) {
      code |= ((data[bit / 8] >> (bit % 8)) & 1) << b;
    }
    if (code == clear) {
      reset();
      prev = -1;
      continue;
    }
    if (code == clear + 1) {
      return pixels;
    }
    std::vector<uint8_t> entry;
    if (static_cast<size_t>(code) < table.size() && code != clear + 1 &&
        !table[static_cast<size_t>(code)].empty()) {
      entry = table[static_cast<size_t>(code)];
    } else if (static_cast<size_t>(code) == table.size() && prev >= 0) {
      entry = table[static_cast<size_t>(prev)];
      entry.push_back(entry[0]);
    } else {
      ADD_FAILURE() << "code " << code << " is not in the table of " << table.size();
      return pixels;
    }
    pixels.insert(pixels.end(), entry.begin(), entry.end());
    if (prev >= 0 && table.size() < 4096) {
      std::vector<uint8_t> added = table[static_cast<size_t>(prev)];
      added.push_back(entry[0]);
      table.push_back(std::move(added));
    }
    prev = code;
    if (table.size() == (size_t{1} << width) && width < 12) {
      ++width;
    }
  }
  ADD_FAILURE() << "no end code";
  return pixels;
}

// The same pixels coded the plain way, a string table of (prefix, pixel)
// and one pixel at a time, with this coder's rules: the table starts
// again once 4095 codes are taken, and codes widen when the table reaches
// the next power of two.
std::vector<uint8_t> PlainCode(const std::vector<uint8_t>& pixels, int min_bits) {
  const int clear = 1 << min_bits;
  std::map<std::pair<int, int>, int> table;
  int next = clear + 2;
  int width = min_bits + 1;
  std::vector<uint8_t> data;
  uint32_t pending = 0;
  int bits = 0;
  const auto put = [&](int code) {
    pending |= static_cast<uint32_t>(code) << bits;
    for (bits += width; bits >= 8; bits -= 8) {
      data.push_back(static_cast<uint8_t>(pending));
      pending >>= 8;
    }
    if (next >= (1 << width) && width < 12) {
      ++width;
    }
  };
  put(clear);
  int prefix = -1;
  for (const uint8_t pixel : pixels) {
    if (prefix < 0) {
      prefix = pixel;
      continue;
    }
    if (const auto found = table.find({prefix, pixel}); found != table.end()) {
      prefix = found->second;
      continue;
    }
    put(prefix);
    if (next >= 4095) {
      put(clear);
      table.clear();
      next = clear + 2;
      width = min_bits + 1;
    } else {
      table[{prefix, pixel}] = next++;
    }
    prefix = pixel;
  }
  if (prefix >= 0) {
    put(prefix);
  }
  put(clear + 1);
  if (bits > 0) {
    data.push_back(static_cast<uint8_t>(pending));
  }
  std::vector<uint8_t> blocks;
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    blocks.push_back(static_cast<uint8_t>(n));
    blocks.insert(blocks.end(), data.begin() + static_cast<ptrdiff_t>(at),
                  data.begin() + static_cast<ptrdiff_t>(at + n));
  }
  blocks.push_back(0);
  return blocks;
}

struct Picture {
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> now, before;
};

TEST(Lzw, WhatIsCodedReadsBack) {
  std::mt19937 random(17);
  struct Case {
    const char* what;
    int width, height, min_bits, common;
    int colours;          // pixels drawn from 0 to colours - 1
    double common_share;  // of the pixels, drawn as `common` (over: unchanged)
    bool over;
    bool shifted = false;  // each row the first one moved a pixel further: long strings
  };
  const Case cases[] = {
      {"noise, the table filled many times", 320, 200, 2, 0, 4, 0.0, false},
      {"noise in 256 colours", 200, 100, 8, 0, 256, 0.0, false},
      {"mostly the common pixel", 300, 300, 4, 3, 16, 0.9, false},
      {"one colour, runs past every string and across rows", 5000, 3, 3, 5, 1, 1.0, false},
      {"a single pixel", 1, 1, 2, 0, 4, 0.0, false},
      {"over a picture, a few pixels changed", 640, 480, 5, 16, 16, 0.97, true},
      {"over a picture, half changed", 123, 77, 5, 16, 16, 0.5, true},
      {"over a picture, nothing changed", 640, 10, 8, 255, 255, 1.0, true},
      {"over a picture, everything changed", 50, 50, 2, 3, 3, 0.0, true},
      {"over a picture, few changes, rows alike", 640, 300, 5, 16, 16, 0.9, true, true},
      {"over a picture, many changes, rows alike", 321, 200, 5, 16, 16, 0.4, true, true},
      {"the common pixel in rows alike", 640, 200, 4, 2, 16, 0.8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture p;
    p.width = c.width;
    p.height = c.height;
    p.pitch = c.width + 7;  // a rectangle inside a wider picture
    const size_t size = static_cast<size_t>(p.pitch) * static_cast<size_t>(c.height);
    p.now.resize(size);
    p.before.resize(size);
    std::uniform_int_distribution<int> colour(0, c.colours - 1);
    std::uniform_real_distribution<double> share(0, 1);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < p.pitch; ++x) {
        const size_t at =
            static_cast<size_t>(y) * static_cast<size_t>(p.pitch) + static_cast<size_t>(x);
        if (c.shifted && y > 0) {
          const auto from = static_cast<size_t>((x + y) % p.pitch);
          p.before[at] = p.before[from];
          p.now[at] = p.now[from];
          continue;
        }
        const bool common = share(random) < c.common_share;
        p.before[at] = static_cast<uint8_t>(colour(random));
        if (c.over) {
          // Changed pixels take another colour, never the transparent index
          // (each case's `common` is outside its colours).
          std::uniform_int_distribution<int> other(1, std::max(c.colours - 1, 1));
          p.now[at] = common ? p.before[at]
                             : static_cast<uint8_t>((p.before[at] + other(random)) % c.colours);
        } else {
          p.now[at] =
              common ? static_cast<uint8_t>(c.common) : static_cast<uint8_t>(colour(random));
        }
      }
    }
    std::vector<uint8_t> expected;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const size_t at =
            static_cast<size_t>(y) * static_cast<size_t>(p.pitch) + static_cast<size_t>(x);
        expected.push_back(c.over && p.now[at] == p.before[at] ? static_cast<uint8_t>(c.common)
                                                               : p.now[at]);
      }
    }
    host::LzwImage image;
    image.now = p.now.data();
    image.before = c.over ? p.before.data() : nullptr;
    image.pitch = p.pitch;
    image.width = c.width;
    image.height = c.height;
    image.min_bits = c.min_bits;
    image.common = c.common;
    std::vector<uint8_t> blocks = {0xEE};  // the coder appends
    host::LzwCoder coder;
    coder.Encode(image, &blocks);
    ASSERT_EQ(blocks[0], 0xEE);
    blocks.erase(blocks.begin());
    const std::vector<uint8_t> decoded = Decode(blocks, c.min_bits);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected) << "the pixels read back differ";
    // And coded exactly as the plain way codes them, so that a faster
    // coder writes the files it always wrote.
    EXPECT_TRUE(blocks == PlainCode(expected, c.min_bits)) << "coded otherwise than the plain way";
    // The same coder codes the same picture the same way again.
    std::vector<uint8_t> again;
    coder.Encode(image, &again);
    EXPECT_TRUE(again == blocks);
  }
}

}  // namespace
