#include "host/record/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {
namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

uint64_t Word(const uint8_t* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The number of the bytes that `difference` (of two words read from
// memory) shows equal before the first that differs.
size_t SameBytes(uint64_t difference) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(difference)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(difference)) / 8;
  }
}

// Sets bit i % 64 of bits[i / 64] where a[i] and b[i] differ, for i below
// `n`, and bit n, which stops a search for the next one at the row's end.
void ChangedBits(const uint8_t* a, const uint8_t* b, size_t n, uint64_t* bits) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    uint64_t word = 0;
    for (size_t k = 0; k < 64; k += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + k));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + k));
      const auto same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
      word |= static_cast<uint64_t>(~same & 0xFFFFu) << k;
    }
    bits[i / 64] = word;
  }
#endif
  for (; i + 64 <= n; i += 64) {
    uint64_t word = 0;
    for (size_t k = 0; k < 64; ++k) {
      word |= static_cast<uint64_t>(a[i + k] != b[i + k]) << k;
    }
    bits[i / 64] = word;
  }
  uint64_t word = uint64_t{1} << (n % 64);
  for (size_t k = 0; i + k < n; ++k) {
    word |= static_cast<uint64_t>(a[i + k] != b[i + k]) << k;
  }
  bits[i / 64] = word;
}

// The first set bit at `i` or after (there is one: see ChangedBits).
size_t NextSet(const uint64_t* bits, size_t i) {
  size_t w = i / 64;
  if (const uint64_t first = bits[w] >> (i % 64); first != 0) {
    return i + static_cast<size_t>(std::countr_zero(first));
  }
  while (bits[++w] == 0) {
  }
  return w * 64 + static_cast<size_t>(std::countr_zero(bits[w]));
}

// How many of the first `n` pixels of `a` are `value`.
size_t ValueRun(const uint8_t* a, uint8_t value, size_t n) {
  const uint64_t all = kEveryByte * value;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (const uint64_t d = Word(a + i) ^ all; d != 0) {
      return i + SameBytes(d);
    }
  }
  while (i < n && a[i] == value) {
    ++i;
  }
  return i;
}

}  // namespace

void LzwCoder::Encode(const LzwImage& image, std::vector<uint8_t>* out) {
  const size_t pixels = static_cast<size_t>(std::max(image.width, 0)) *
                        static_cast<size_t>(std::max(image.height, 0));
  // At most a code a pixel, each at most 12 bits, a clear code every 4093,
  // and room for the last word written whole. The buffer only grows: what
  // it held is written over, never cleared.
  if (const size_t room = pixels * 2 + 64; bytes_.size() < room) {
    bytes_.resize(room);
  }
  const size_t length = image.before != nullptr ? Code<true>(image, bytes_.data())
                                                : Code<false>(image, bytes_.data());
  for (size_t at = 0; at < length; at += 255) {
    const size_t block = std::min<size_t>(255, length - at);
    out->push_back(static_cast<uint8_t>(block));
    out->insert(out->end(), bytes_.begin() + static_cast<ptrdiff_t>(at),
                bytes_.begin() + static_cast<ptrdiff_t>(at + block));
  }
  out->push_back(0);
}

// The coder proper. Its state lives in locals, so that it stays in
// registers, and the lambdas below are inlined into the one loop.
template <bool kOver>
size_t LzwCoder::Code(const LzwImage& image, uint8_t* const start) {
  const int min_bits = std::clamp(image.min_bits, 2, 8);
  const int clear = 1 << min_bits;
  const int mask = clear - 1;
  const int common = image.common & mask;
  uint8_t* out = start;
  uint64_t pending = 0;  // bits not yet written, from the low bit up
  int bits = 0;
  int width = min_bits + 1;
  int next = clear + 2;
  int longest = 1;          // the longest run of common pixels with a code
  int pure = 0;             // the current string is this many common pixels (0: it holds others)
  int prefix = -1;          // the code of the current string
  size_t filled = filled_;  // slots of table_ in use, listed in filled_at_

  // Only what the last table used is emptied, and a code's entry in
  // common_next_ is set when the code is made.
  const auto reset = [&] {
    for (size_t k = 0; k < filled; ++k) {
      table_[filled_at_[k]] = kEmpty;
    }
    filled = 0;
    std::fill_n(common_next_.begin(), clear, int16_t{-1});
    run_code_[1] = static_cast<int16_t>(common);
    longest = 1;
    next = clear + 2;
    width = min_bits + 1;
  };
  const auto made = [&] {
    common_next_[static_cast<size_t>(next)] = -1;
    return static_cast<int16_t>(next++);
  };
  const auto put = [&](int code) {
    pending |= static_cast<uint64_t>(code) << bits;
    bits += width;
    if (bits >= 32) {
      out[0] = static_cast<uint8_t>(pending);
      out[1] = static_cast<uint8_t>(pending >> 8);
      out[2] = static_cast<uint8_t>(pending >> 16);
      out[3] = static_cast<uint8_t>(pending >> 24);
      out += 4;
      pending >>= 32;
      bits -= 32;
    }
    // The reader widens its codes once its table reaches this size.
    if (next >= (1 << width) && width < 12) {
      ++width;
    }
  };
  // Writes the code of the longest string found; false when the table was
  // full and has been started again, so the new string gets no code.
  const auto emit = [&](int code) {
    put(code);
    if (next >= kMaxCodes - 1) {
      put(clear);
      reset();
      return false;
    }
    return true;
  };

  reset();
  put(clear);
  const auto count = static_cast<size_t>(std::max(image.width, 0));
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = image.now + static_cast<ptrdiff_t>(y) * image.pitch;
    const uint64_t* changed = nullptr;
    if constexpr (kOver) {
      changed_.resize(count / 64 + 1);
      ChangedBits(row, image.before + static_cast<ptrdiff_t>(y) * image.pitch, count,
                  changed_.data());
      changed = changed_.data();
    }
    const auto pixel_at = [&](size_t i) {
      if constexpr (kOver) {
        return (changed[i / 64] >> (i % 64) & 1) != 0 ? row[i] & mask : common;
      } else {
        return row[i] & mask;
      }
    };
    // The common pixels from `i` on, in this row.
    const auto run_at = [&](size_t i) {
      if constexpr (kOver) {
        return NextSet(changed, i) - i;
      } else {
        return ValueRun(row + i, static_cast<uint8_t>(common), count - i);
      }
    };
    size_t i = 0;
    if (prefix < 0 && count > 0) {
      prefix = pixel_at(0);
      pure = prefix == common ? 1 : 0;
      i = 1;
    }
    while (i < count) {
      const int pixel = pixel_at(i);
      if (pixel != common) {
        ++i;
        pure = 0;
        // The slot depends on the prefix by a shift and an exclusive or
        // alone: the prefix is what each pixel waits for.
        const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(pixel);
        uint32_t at = (static_cast<uint32_t>(prefix) << 1 ^ static_cast<uint32_t>(pixel) * 0x9E3u) &
                      (kHashSize - 1);
        uint32_t entry = table_[at];
        while (entry != kEmpty && (entry >> 12) != key) {
          at = (at + 1) & (kHashSize - 1);
          entry = table_[at];
        }
        if (entry != kEmpty) {
          prefix = static_cast<int>(entry & 0xFFF);
          continue;
        }
        if (emit(prefix)) {
          filled_at_[filled++] = static_cast<uint16_t>(at);
          table_[at] = key << 12 | static_cast<uint32_t>(made());
        }
        prefix = pixel;
        continue;
      }
      // A run of common pixels, found once: [i, end).
      const size_t end = i + std::max<size_t>(run_at(i), 1);
      if (pure == 0) {
        // After others: follow the strings that add them, as far as the
        // run goes or the table has them.
        int after = common_next_[static_cast<size_t>(prefix)];
        while (after >= 0) {
          prefix = after;
          if (++i == end) {
            break;
          }
          after = common_next_[static_cast<size_t>(prefix)];
        }
        if (i == end) {
          continue;
        }
        if (emit(prefix)) {
          common_next_[static_cast<size_t>(prefix)] = made();
        }
        prefix = common;
        pure = 1;
        ++i;
      }
      // After a string of nothing else: the strings of 1 to `longest` of
      // them all have codes, so the run's longest match is known without
      // walking it pixel by pixel. Where the run goes on past the longest
      // string, that string ends there and the one a pixel longer joins
      // the table.
      for (;;) {
        const auto room = static_cast<size_t>(longest - pure);
        if (end - i <= room) {
          pure += static_cast<int>(end - i);
          i = end;
          prefix = run_code_[static_cast<size_t>(pure)];
          break;
        }
        i += room;
        prefix = run_code_[static_cast<size_t>(longest)];
        if (emit(prefix)) {
          const int16_t code = made();
          run_code_[static_cast<size_t>(++longest)] = code;
          common_next_[static_cast<size_t>(prefix)] = code;
        }
        prefix = common;
        pure = 1;
        ++i;
      }
    }
  }
  if (prefix >= 0) {
    put(prefix);
  }
  put(clear + 1);  // end of information
  for (; bits > 0; bits -= 8) {
    *out++ = static_cast<uint8_t>(pending);
    pending >>= 8;
  }
  filled_ = filled;
  return static_cast<size_t>(out - start);
}

}  // namespace host
