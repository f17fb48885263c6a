// Eight bytes at a time: loads and stores of a 64-bit word at any address
// and tests on all its bytes at once, for the run-length codecs. The
// lowest address is the lowest byte of the word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

static_assert(std::endian::native == std::endian::little);

inline constexpr size_t kWordBytes = 8;
inline constexpr uint64_t kTopBits = 0x8080808080808080u;
inline constexpr uint64_t kEveryByte = 0x0101010101010101u;  // times a byte: the byte 8 times

inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, kWordBytes);
  return w;
}

inline void StoreWord(uint8_t* p, uint64_t w) {
  std::memcpy(p, &w, kWordBytes);
}

// Bit 7 of each byte of the result is set where that byte of `w` is 0xC0
// or more (a run-length count byte).
inline uint64_t CountBytes(uint64_t w) {
  return w & (w << 1) & kTopBits;
}

// Bit 7 set in each byte of `w` that is zero.
inline uint64_t ZeroBytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// The bit 7 of each byte of `flags`, as the bits 0 to 7 of the result.
inline uint64_t GatherTopBits(uint64_t flags) {
  return ((flags >> 7) * 0x0102040810204080u) >> 56;
}

// The lowest byte with a bit set in `flags`; 8 when there is none.
inline size_t FirstByte(uint64_t flags) {
  return static_cast<size_t>(std::countr_zero(flags)) / 8;
}

// The bytes of 0xC0 or more among the 64 at `p`: bit k for byte k.
inline uint64_t HighBytes(const uint8_t* p) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  for (size_t k = 0; k < 64; k += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    // Bits 7 and 6 both set: the top bit of b & (b + b).
    const __m128i both = _mm_and_si128(b, _mm_add_epi8(b, b));
    bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(both))} << k;
  }
#else
  for (size_t k = 0; k < 64; k += kWordBytes) {
    bits |= GatherTopBits(CountBytes(LoadWord(p + k))) << k;
  }
#endif
  return bits;
}

// 16 bytes from `from` to `to`.
inline void CopyTwoWords(const uint8_t* from, uint8_t* to) {
  std::memcpy(to, from, 2 * kWordBytes);
}

// 16 bytes at `to`, each the low byte of `wide` (which holds one byte 8 times).
inline void StoreTwoWords(uint8_t* to, uint64_t wide) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_set1_epi64x(static_cast<long long>(wide)));
#else
  StoreWord(to, wide);
  StoreWord(to + kWordBytes, wide);
#endif
}

// The 16 bytes at `from` as runs of one, "C1 byte" each, into the 32
// bytes at `to`.
inline void PutPairsOfOne(const uint8_t* from, uint8_t* to) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xC1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(ones, bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi8(ones, bytes));
#else
  for (size_t k = 0; k < 16; ++k) {
    to[2 * k] = 0xC1;
    to[2 * k + 1] = from[k];
  }
#endif
}

}  // namespace gfx
