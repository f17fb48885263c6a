#include "vort/svgakit/pcx.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "gfx/words.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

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

using gfx::CountBytes;
using gfx::FirstByte;
using gfx::GatherTopBits;
using gfx::kEveryByte;
using gfx::kTopBits;
using gfx::kWordBytes;
using gfx::LoadWord;
using gfx::StoreWord;
using gfx::ZeroBytes;

// Of the bytes of 0xC0 or more in a block (`high`, a bit each), those that
// are the count bytes of runs, when the block starts at a token: in a
// stretch of such bytes the first is a count, the next its value, and so
// on by turns. Adding each stretch that starts on an odd bit to itself
// carries it away, which leaves the stretches that start on even bits;
// shifted by one, they pick the odd bits of their own stretch as values,
// and the even bits elsewhere.
constexpr uint64_t kEvenBits = 0x5555555555555555u;

uint64_t RunStarts(uint64_t high) {
  const uint64_t after_high = high << 1;
  const uint64_t odd_starts = high & ~kEvenBits & ~after_high;
  const uint64_t even_stretches = (odd_starts + high) << 1;
  const uint64_t values = (kEvenBits ^ even_stretches) & after_high;
  return high & ~values;
}

// Where the block decoder leaves a row: the first input byte not decoded
// and the row's bytes so far.
struct RowPlace {
  const uint8_t* next;
  size_t fill;
};

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define VORTELLE_PCX_SHUFFLE 1

// For each 8-bit mask of the bytes 0 to 7, the order of bytes that a
// shuffle takes: without the marked ones (`kInsert` false), or with byte 8
// before each marked one; and how many bytes that makes.
template <bool kInsert>
struct Shuffles {
  std::array<std::array<uint8_t, kInsert ? 16 : 8>, 256> order{};
  std::array<uint8_t, 256> length{};
};

template <bool kInsert>
constexpr Shuffles<kInsert> MakeShuffles() {
  Shuffles<kInsert> s;
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      const bool marked = (mask & (1 << k)) != 0;
      if (marked && kInsert) {
        s.order[mask][n++] = 8;
      }
      if (!marked || kInsert) {
        s.order[mask][n++] = static_cast<uint8_t>(k);
      }
    }
    s.length[mask] = static_cast<uint8_t>(n);
  }
  return s;
}

// The bytes kept where the marked ones are dropped.
constexpr Shuffles<false> kCompaction = MakeShuffles<false>();
// Byte 8 of the source, a count byte, before each marked byte.
constexpr Shuffles<true> kExpansion = MakeShuffles<true>();

// The 16 `bytes` without those of `drop` (a bit each), at `to`; returns how
// many are kept. 16 bytes are written.
[[gnu::target("ssse3")]] inline size_t StoreKept(__m128i bytes, uint32_t drop, uint8_t* to) {
  const uint32_t low = drop & 0xFF;
  const uint32_t high = drop >> 8;
  const auto order = [](uint32_t mask) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompaction.order[mask].data()));
  };
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, order(low)));
  to += kCompaction.length[low];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                   _mm_shuffle_epi8(_mm_srli_si128(bytes, 8), order(high)));
  return size_t{kCompaction.length[low]} + kCompaction.length[high];
}

// A byte of 0xFF where `bits` (16) has its bit, else 0.
[[gnu::target("ssse3")]] inline __m128i ExpandBits(uint32_t bits) {
  const __m128i both =
      _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                       _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(both, bit), bit);
}

// The bytes equal to `value` among the 64 at `p`: bit k for byte k.
[[gnu::always_inline]] inline uint64_t BytesEqual(const uint8_t* p, uint8_t value) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  uint64_t bits = 0;
  for (size_t k = 0; k < 64; k += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, v)))} << k;
  }
  return bits;
}

[[gnu::target("avx2")]] inline uint64_t BytesEqualWide(const uint8_t* p, uint8_t value) {
  const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v)))} << 32;
}

// Bits 7 and 6 both set: the top bit of b & (b + b).
[[gnu::target("avx2")]] inline uint64_t HighBytesWide(const uint8_t* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i low_both = _mm256_and_si256(low, _mm256_add_epi8(low, low));
  const __m256i high_both = _mm256_and_si256(high, _mm256_add_epi8(high, high));
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low_both))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high_both))} << 32;
}

// The position of the n-th (from 1) set bit of `bits`.
[[gnu::target("bmi2")]] inline size_t NthSetBit(uint64_t bits, size_t n) {
  return static_cast<size_t>(std::countr_zero(_pdep_u64(uint64_t{1} << (n - 1), bits)));
}
#endif

// The portable path: decodes whole tokens from `place.next` while a block
// of 64 input bytes and the longest read past it (two words) are there
// before `end`: a block's count bytes are found all at once (RunStarts),
// then its runs are decoded one after the other, each with the literal
// stretch before it, which may have begun in an earlier block. Both are
// stored 16 bytes at a time, past their ends into bytes that the next token
// or the row's slack takes. Only the output position carries from one run
// to the next, so runs are not waited for one by one. It stops at the first
// token that does not end within the row.
RowPlace DecodeBlocksPortable(RowPlace place, const uint8_t* end, uint8_t* line, size_t row_bytes) {
  constexpr size_t kChunk = 2 * kWordBytes;  // bytes a store moves
  constexpr size_t kBlock = 64;
  const uint8_t* p = place.next;
  const uint8_t* next = p;  // the first byte not decoded yet
  size_t fill = place.fill;
  if (end - p < static_cast<ptrdiff_t>(kBlock + kChunk)) {
    return place;
  }
  const uint8_t* const last_block = end - (kBlock + kChunk);
  const uint8_t* known = p;  // from `next` to here, literal bytes
  uint64_t value_first = 0;  // 1: the block starts with the value of a count byte
  const auto copy = [&](size_t length) {
    gfx::CopyTwoWords(next, line + fill);
    for (size_t k = kChunk; k < length; k += kChunk) {
      gfx::CopyTwoWords(next + k, line + fill + k);
    }
    fill += length;
    next += length;
  };
  while (p <= last_block) {
    const uint64_t starts = RunStarts(gfx::HighBytes(p) & ~value_first);
    uint64_t runs = starts;  // those not decoded yet
    while (runs != 0) {
      const uint8_t* const run = p + std::countr_zero(runs);
      const size_t n = run[0] & 0x3Fu;
      if (fill + static_cast<size_t>(run - next) + n > row_bytes) {
        break;
      }
      runs &= runs - 1;
      copy(static_cast<size_t>(run - next));
      const uint64_t wide = kEveryByte * run[1];
      gfx::StoreTwoWords(line + fill, wide);
      for (size_t k = kChunk; k < n; k += kChunk) {
        gfx::StoreTwoWords(line + fill + k, wide);
      }
      fill += n;
      next = run + 2;
    }
    if (runs != 0) {
      known = p + std::countr_zero(runs);
      break;
    }
    p += kBlock;
    value_first = starts >> 63;
    known = std::max(next, p);
    if (fill + static_cast<size_t>(known - next) >= row_bytes) {
      break;
    }
  }
  // The row's last bytes, when they are all literal. (A row already full
  // may end where the input ends: nothing is read then.)
  if (fill < row_bytes && static_cast<size_t>(known - next) >= row_bytes - fill) {
    copy(row_bytes - fill);
  }
  return {next, fill};
}

#if VORTELLE_PCX_SHUFFLE
// Where the turn after a turn of 64 bytes starts: 64 on, or 65 when a
// count byte ended it. A branch rather than an addition (which the empty
// asm keeps the compiler from making of it), so that the next turn's loads
// wait for a guess, not for this turn's bytes to be classified: the turns'
// chain of loads and masks was the decoder's bound.
inline const uint8_t* NextTurn(const uint8_t* p, uint64_t tail) {
  if (tail != 0) {
    p += 65;
    asm volatile("" : "+r"(p));
    return p;
  }
  return p + 64;
}

// The shuffled and wide paths: the turns of the compress path (below),
// packed 16 bytes at a time by the shuffles of StoreKept. Without PDEP and
// POPCNT (the shuffled path may not have them) the bytes kept and the row's
// last byte are counted with the shuffles' length table.
template <PcxPath kPath>
RowPlace DecodeTurns(RowPlace place, const uint8_t* end, uint8_t* line, size_t row_bytes) {
  constexpr bool kWide = kPath == PcxPath::Wide;
  constexpr ptrdiff_t kRead = 65;  // bytes a turn may read: 64 and a value
  const uint8_t* p = place.next;
  size_t fill = place.fill;
  while (end - p >= kRead && fill < row_bytes) {
    uint64_t starts = 0, ones = 0, twos = 0;
    if constexpr (kWide) {
      starts = RunStarts(HighBytesWide(p));
      ones = BytesEqualWide(p, 0xC1) & starts;
      twos = BytesEqualWide(p, 0xC2) & starts;
    } else {
      starts = RunStarts(gfx::HighBytes(p));
      ones = BytesEqual(p, 0xC1) & starts;
      twos = BytesEqual(p, 0xC2) & starts;
    }
    const uint64_t longer = starts & ~(ones | twos);
    // The bytes before the first longer run (all 64 when there is none).
    const uint64_t before = longer == 0 ? ~uint64_t{0} : (longer ^ (longer - 1)) >> 1;
    const uint64_t keep = before & ~ones;
    const uint64_t tail = (starts & before) >> 63;  // a run of one or two at byte 63
    uint8_t* to = line + fill;
    for (size_t q = 0; q < 64; q += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q + 1));
      const __m128i doubled = ExpandBits(static_cast<uint32_t>((twos >> q) & 0xFFFF));
      const __m128i values =
          _mm_or_si128(_mm_and_si128(doubled, after), _mm_andnot_si128(doubled, bytes));
      to += StoreKept(values, static_cast<uint32_t>(~(keep >> q) & 0xFFFF), to);
    }
    const auto kept = static_cast<size_t>(to - (line + fill));
    if (fill + kept + tail >= row_bytes) {
      size_t need = row_bytes - fill;
      if (need > kept) {  // the row's last byte is the value at byte 64
        line[fill + kept] = p[64];
        return {p + kRead, row_bytes};
      }
      // The byte that fills the row: the need-th kept one.
      size_t at = 0;
      if constexpr (kWide) {
        at = NthSetBit(keep, need);
      } else {
        uint64_t rest = keep;
        // The length of the shuffle that drops the bytes not kept: the
        // bytes kept of eight.
        while (need > kCompaction.length[~rest & 0xFF]) {
          need -= kCompaction.length[~rest & 0xFF];
          rest >>= 8;
          at += 8;
        }
        for (; need > 1; --need) {
          rest &= rest - 1;
        }
        at += static_cast<size_t>(std::countr_zero(rest));
      }
      // A run of two cut after its first byte takes its value byte along.
      return {p + at + 1 + ((twos >> at) & 1), row_bytes};
    }
    fill += kept;
    line[fill] = p[64];
    fill += tail;
    if (longer == 0) {
      p = NextTurn(p, tail);
      continue;
    }
    const uint8_t* const run = p + std::countr_zero(longer);
    const size_t n = std::min<size_t>(run[0] & 0x3Fu, row_bytes - fill);  // cut at the row's end
    const uint64_t wide = kEveryByte * run[1];
    for (size_t k = 0; k < 64; k += 16) {
      gfx::StoreTwoWords(line + fill + k, wide);
    }
    fill += n;
    p = run + 2;
  }
  return {p, fill};
}

[[gnu::target("ssse3"), gnu::flatten]] RowPlace DecodeTurnsShuffled(RowPlace place,
                                                                    const uint8_t* end,
                                                                    uint8_t* line,
                                                                    size_t row_bytes) {
  return DecodeTurns<PcxPath::Shuffle>(place, end, line, row_bytes);
}

[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::flatten]] RowPlace DecodeTurnsWide(RowPlace place,
                                                                               const uint8_t* end,
                                                                               uint8_t* line,
                                                                               size_t row_bytes) {
  return DecodeTurns<PcxPath::Wide>(place, end, line, row_bytes);
}

// The compress path: each turn takes the 64 input bytes at `p`, a token's
// start, up to the first run longer than two (or all of them), in one
// step: the count byte of a run of two becomes its value (from the bytes
// one further on), the count byte of a run of one is dropped, and
// AVX-512's byte compress packs what is left. A count byte last takes its
// value, byte 64, along. Then the longer run, if there is one, and the next
// turn starts after it. Where the row ends within the turn's tokens, the
// token of its last byte is the last one taken: the n-th byte kept
// (PDEP finds it) comes from that token; what the 64-byte stores put past
// the row's end falls into the row's slack.
[[gnu::target("avx512f,avx512bw,avx512vbmi2,avx2,bmi,bmi2,popcnt")]] RowPlace DecodeBlocksCompress(
    RowPlace place, const uint8_t* end, uint8_t* line, size_t row_bytes) {
  constexpr ptrdiff_t kRead = 65;  // bytes a turn may read: 64 and a value
  const uint8_t* p = place.next;
  size_t fill = place.fill;
  const __m512i one = _mm512_set1_epi8(static_cast<char>(0xC1));
  const __m512i two = _mm512_set1_epi8(static_cast<char>(0xC2));
  while (end - p >= kRead && fill < row_bytes) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const __m512i after = _mm512_loadu_si512(p + 1);
    const uint64_t starts =
        RunStarts(_mm512_movepi8_mask(_mm512_and_si512(bytes, _mm512_add_epi8(bytes, bytes))));
    const uint64_t ones = _mm512_cmpeq_epi8_mask(bytes, one) & starts;
    const uint64_t twos = _mm512_cmpeq_epi8_mask(bytes, two) & starts;
    const uint64_t longer = starts & ~(ones | twos);
    // The bytes before the first longer run (all 64 when there is none).
    const uint64_t before = longer == 0 ? ~uint64_t{0} : _blsmsk_u64(longer) >> 1;
    const uint64_t keep = before & ~ones;
    const uint64_t tail = (starts & before) >> 63;  // a run of one or two at byte 63
    const auto kept = static_cast<size_t>(_mm_popcnt_u64(keep));
    const __m512i values = _mm512_mask_blend_epi8(twos, bytes, after);
    _mm512_storeu_si512(line + fill, _mm512_maskz_compress_epi8(keep, values));
    if (fill + kept + tail >= row_bytes) {
      const size_t need = row_bytes - fill;
      if (need > kept) {  // the row's last byte is the value at byte 64
        line[fill + kept] = p[64];
        return {p + kRead, row_bytes};
      }
      // The byte that fills the row; a run of two whose first byte does
      // takes its value byte along (its second byte is cut).
      const auto at =
          static_cast<size_t>(std::countr_zero(_pdep_u64(uint64_t{1} << (need - 1), keep)));
      return {p + at + 1 + ((twos >> at) & 1), row_bytes};
    }
    fill += kept;
    line[fill] = p[64];
    fill += tail;
    if (longer == 0) {
      p = NextTurn(p, tail);
      continue;
    }
    const uint8_t* const run = p + std::countr_zero(longer);
    const size_t n = std::min<size_t>(run[0] & 0x3Fu, row_bytes - fill);  // cut at the row's end
    _mm512_storeu_si512(line + fill, _mm512_set1_epi8(static_cast<char>(run[1])));
    fill += n;
    p = run + 2;
  }
  return {p, fill};
}
#endif

using BlockDecoder = RowPlace (*)(RowPlace, const uint8_t*, uint8_t*, size_t);
constexpr BlockDecoder kBlockDecoders[] = {
    &DecodeBlocksPortable,
#if VORTELLE_PCX_SHUFFLE
    &DecodeTurnsShuffled,
    &DecodeTurnsWide,
    &DecodeBlocksCompress,
#endif
};

// The paths this processor can take, from the portable one to the fastest.
struct Paths {
  std::array<PcxPath, 4> list{};
  size_t count = 0;
};

Paths FindPaths() {
  Paths paths;
  paths.list[paths.count++] = PcxPath::Portable;
#if VORTELLE_PCX_SHUFFLE
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) {
    paths.list[paths.count++] = PcxPath::Shuffle;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
      paths.list[paths.count++] = PcxPath::Wide;
      if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
          __builtin_cpu_supports("avx512vbmi2")) {
        paths.list[paths.count++] = PcxPath::Compress;
      }
    }
  }
#endif
  return paths;
}

const Paths& SupportedPaths() {
  static const Paths paths = FindPaths();
  return paths;
}

// The path the codecs take; only tests and benchmarks change it.
std::atomic<PcxPath>& ChosenPath() {
  static std::atomic<PcxPath> path{SupportedPaths().list[SupportedPaths().count - 1]};
  return path;
}

size_t PathIndex() {
  return static_cast<size_t>(ChosenPath().load(std::memory_order_relaxed));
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

namespace {

// The input bytes of a row that starts at `p` and is made only of runs of
// one value, all before `end`, with *value that value; 0 when the row is
// not such a row or does not end within the input. A blank capture is all
// such rows, and they are filled straight onto the target.
size_t FlatRowLength(const uint8_t* p, const uint8_t* end, size_t row_bytes, uint8_t* value) {
  if (end - p < 2 || p[0] <= 0xC0) {
    return 0;
  }
  const uint8_t v = p[1];
  const size_t count = p[0] & 0x3Fu;
  const uint8_t pairs[kWordBytes] = {p[0], v, p[0], v, p[0], v, p[0], v};
  const uint64_t four = LoadWord(pairs);  // four tokens like the first
  const uint8_t* q = p;
  size_t fill = 0;
  while (end - q >= static_cast<ptrdiff_t>(kWordBytes) && row_bytes - fill >= 4 * count &&
         LoadWord(q) == four) {
    q += kWordBytes;
    fill += 4 * count;
  }
  while (fill < row_bytes) {
    if (end - q < 2 || q[0] < 0xC0 || q[1] != v) {
      return 0;
    }
    fill += std::min<size_t>(q[0] & 0x3Fu, row_bytes - fill);  // cut at the row's end
    q += 2;
  }
  *value = v;
  return static_cast<size_t>(q - p);
}

}  // namespace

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
      row_bytes_(header.bytes_per_line),
      line_(row_bytes_ + kRowSlack) {
  if (row_bytes_ == 0) {
    height_ = 0;  // rows of no bytes hold no pixels
  }
}

uint8_t* PcxDecoder::NextRowOnTarget(size_t* offset, size_t* n) {
  fill_ = 0;
  const int64_t y = int64_t{y_} + row_;
  ++row_;
  if (y < clip_.y1 || y > clip_.y2 || gfx::IsEmpty(clip_)) {
    return nullptr;
  }
  const int64_t left = std::max<int64_t>(clip_.x1, x_);
  const int64_t right = std::min<int64_t>(clip_.x2, int64_t{x_} + width_ - 1);
  if (left > right) {
    return nullptr;
  }
  *offset = static_cast<size_t>(left - x_);
  *n = static_cast<size_t>(right - left + 1);
  return target_.pixels + y * target_.pitch + left;
}

uint64_t PcxDecoder::FinishRow(gfx::PixelOp op) {
  size_t offset = 0;
  size_t n = 0;
  uint8_t* const to = NextRowOnTarget(&offset, &n);
  if (to == nullptr) {
    return 0;
  }
  const uint8_t* from = line_.data() + offset;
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
  const size_t row_bytes = row_bytes_;
  uint8_t* const line = line_.data();
  // A local count: stores into the row could alias the member.
  size_t fill = fill_;
  // Word stores may run past the bytes that they decode: those are written
  // again before the row is complete, and the slack after the row takes
  // what passes its end.
  const auto put_run = [&](uint8_t count, uint8_t value) {
    // A run that would pass the row's end is cut there.
    const size_t n = std::min<size_t>(count & 0x3Fu, row_bytes - fill);
    const uint64_t wide = kEveryByte * value;
    for (size_t k = 0; k < n; k += kWordBytes) {
      StoreWord(line + fill + k, wide);
    }
    fill += n;
  };
  if (pending_run_ >= 0 && p != end) {
    // A count byte ended the last piece: this byte is its value.
    put_run(static_cast<uint8_t>(pending_run_), *p++);
    pending_run_ = -1;
  }
  if (fill == 0 && op == gfx::PixelOp::Set) {
    uint8_t value = 0;
    if (const size_t used = FlatRowLength(p, end, row_bytes, &value); used != 0) {
      size_t offset = 0;
      size_t n = 0;
      if (uint8_t* const to = NextRowOnTarget(&offset, &n)) {
        std::memset(to, value, n);
        *shown += n;
      }
      return static_cast<size_t>(p + used - data.data());
    }
  }
  const RowPlace place = kBlockDecoders[PathIndex()]({p, fill}, end, line, row_bytes);
  p = place.next;
  fill = place.fill;
  // While a whole word of input and the longest run fit, one token at a
  // time without bounds tests or hard-to-guess branches: a run, or the
  // literal bytes of one word up to its first count byte. Both store one
  // word; only a run longer than a word stores more.
  while (end - p >= static_cast<ptrdiff_t>(kWordBytes) && row_bytes - fill >= kRowSlack) {
    const uint8_t b = p[0];
    const uint64_t w = LoadWord(p);
    const bool is_run = b >= 0xC0;
    const size_t literal = FirstByte(CountBytes(w));  // 1 to 8 when b is no count
    const size_t n = b & 0x3Fu;
    const uint64_t wide = kEveryByte * p[1];
    StoreWord(line + fill, is_run ? wide : w);
    if (b > 0xC0 + kWordBytes) {
      for (size_t k = kWordBytes; k < n; k += kWordBytes) {
        StoreWord(line + fill + k, wide);
      }
    }
    fill += is_run ? n : literal;
    p += is_run ? 2 : literal;
  }
  // Near the end of the row or of the input, byte by byte.
  while (p != end && fill < row_bytes) {
    if (*p < 0xC0) {
      line[fill++] = *p++;
    } else if (p + 1 == end) {
      pending_run_ = *p & 0x3F;
      ++p;
    } else {
      put_run(p[0], p[1]);
      p += 2;
    }
  }
  fill_ = fill;
  if (fill_ == row_bytes) {
    *shown += FinishRow(op);
  }
  return static_cast<size_t>(p - data.data());
}

namespace {

// The 64 bits of `mask` from position `at` on.
uint64_t Window(const uint64_t* mask, size_t at) {
  const size_t word = at / 64;
  const size_t bit = at % 64;
  return (mask[word] >> bit) | ((mask[word + 1] << 1) << (63 - bit));
}

// The first position from `at` whose bit in `mask` is set. The masks have
// a bit set at the row's end and a word after their last one.
[[gnu::always_inline]] inline size_t NextSet(const uint64_t* mask, size_t at) {
  uint64_t bits = Window(mask, at);
  while (bits == 0) {
    at += 64;
    bits = Window(mask, at);
  }
  return at + static_cast<size_t>(std::countr_zero(bits));
}

#if VORTELLE_PCX_SHUFFLE
// Encodes the 16 pixels of `row` from `*at`, a token's start with at least
// 18 pixels from there to the row's end, when none of them starts a run of
// three or more: a pair of like pixels is "C2 pixel", a lone pixel of 0xC0
// or more "C1 pixel", any other as it is. A pair that the last of the 16
// starts takes the next pixel with it. Returns false, having written
// nothing, where the 16 do not qualify.
[[gnu::target("ssse3")]] inline bool EncodeChunk(const uint8_t* row, size_t* at, uint8_t** out) {
  const uint8_t* const p = row + *at;
  const auto load = [](const uint8_t* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  };
  const __m128i bytes = load(p);
  const __m128i after = load(p + 1);
  // Bit k: pixel k is like the next; like the next and the one after that.
  const auto like = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, after)));
  const auto like_after =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(after, load(p + 2))));
  if ((like & like_after) != 0) {
    return false;
  }
  const auto high =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(bytes, _mm_add_epi8(bytes, bytes))));
  // Pairs start where a pixel is like the next; their second pixels are as
  // they are. Pixel 0 starts a token, so it is no pair's second.
  const uint32_t seconds = (like << 1) & 0xFFFF;
  const uint32_t ones = high & ~like & ~seconds;
  const __m128i pairs = ExpandBits(like);
  const __m128i coded = _mm_or_si128(_mm_and_si128(pairs, _mm_set1_epi8(static_cast<char>(0xC2))),
                                     _mm_andnot_si128(pairs, bytes));
  const __m128i count = _mm_set1_epi8(static_cast<char>(0xC1));
  const auto order = [&](uint32_t mask) { return load(kExpansion.order[mask].data()); };
  uint8_t* o = *out;
  const uint32_t low = ones & 0xFF;
  const uint32_t top = ones >> 8;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                   _mm_shuffle_epi8(_mm_unpacklo_epi64(coded, count), order(low)));
  o += kExpansion.length[low];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                   _mm_shuffle_epi8(_mm_unpackhi_epi64(coded, count), order(top)));
  o += kExpansion.length[top];
  const uint32_t tail = like >> 15;
  *o = p[16];
  *out = o + tail;
  *at += 16 + tail;
  return true;
}
#endif

// Appends the encoding of one row. `kShuffle`: from where each token starts,
// 16 pixels at a time while none of them starts a run of three or more
// (EncodeChunk), as in line art; from there on as below.
template <PcxPath kPath>
void EncodeRow(std::span<const uint8_t> row, std::vector<uint8_t>* out) {
  const size_t n = row.size();
  if (n == 0) {
    return;
  }
  [[maybe_unused]] constexpr bool kShuffle = kPath != PcxPath::Portable;
  const uint8_t* const r = row.data();
  // Two bit masks of the row: `stops`, where a byte cannot be written as
  // it is (0xC0 or more, or like the next byte), and `unlike`, where a byte
  // is not like the next one (the last byte of the row is unlike). A run
  // starts at a stop whose byte is unlike the one before; it ends at the
  // next unlike byte; the bytes between runs are written as they are.
  // Every run is found from the masks alone, so one run's search does not
  // wait for the last one's.
  const size_t words = n / 64 + 2;
  thread_local std::vector<uint64_t> masks;
  masks.assign(2 * words, 0);
  uint64_t* const stops = masks.data();
  uint64_t* const unlike = stops + words;
  size_t i = 0;
  for (; i + kWordBytes < n; i += kWordBytes) {
    const uint64_t w = LoadWord(r + i);
    const uint64_t same = ZeroBytes(w ^ LoadWord(r + i + 1));
    stops[i / 64] |= GatherTopBits(same | CountBytes(w)) << (i % 64);
    unlike[i / 64] |= GatherTopBits(~same & kTopBits) << (i % 64);
  }
  for (; i < n; ++i) {
    const bool same = i + 1 < n && r[i] == r[i + 1];
    stops[i / 64] |= uint64_t{same || r[i] >= 0xC0} << (i % 64);
    unlike[i / 64] |= uint64_t{!same} << (i % 64);
  }

  const size_t start = out->size();
  out->resize(start + 2 * n + 2 * kWordBytes);  // the worst case, every byte a pair, and slack
  uint8_t* o = out->data() + start;
  // Writes the bytes from `from` up to `to` as they are, two words at once
  // where the row has them; a store may pass them, into output room that
  // the next bytes overwrite or that is cut off at the end.
  const auto literal = [&](size_t from, size_t to) {
    size_t k = from;
    if (from + 2 * kWordBytes <= n) {
      StoreWord(o, LoadWord(r + from));
      StoreWord(o + kWordBytes, LoadWord(r + from + kWordBytes));
      k += 2 * kWordBytes;
    }
    for (; k < to && k + kWordBytes <= n; k += kWordBytes) {
      StoreWord(o + (k - from), LoadWord(r + k));
    }
    for (; k < to; ++k) {
      o[k - from] = r[k];
    }
    o += to - from;
  };
  size_t from = 0;           // the first byte not written yet
  uint64_t like_before = 0;  // bit 0: the last byte of the word before is like its next
  for (size_t word = 0; word * 64 < n; ++word) {
    const uint64_t same = ~unlike[word];
    uint64_t runs = stops[word] & ~((same << 1) | like_before);
    like_before = same >> 63;
    if (word == n / 64) {
      runs &= (uint64_t{1} << (n % 64)) - 1;
    }
    if (from > word * 64) {
      // Bytes already written from the word before.
      runs = from - word * 64 >= 64 ? 0 : runs & (~uint64_t{0} << (from - word * 64));
    }
    while (true) {
#if VORTELLE_PCX_SHUFFLE
      if constexpr (kShuffle) {
        // The word's run starts before where the chunks end are done.
        const size_t before = from;
        while (from < (word + 1) * 64 && from + 18 <= n && EncodeChunk(r, &from, &o)) {
        }
        if (from != before) {
          const size_t past = from - word * 64;
          runs = past >= 64 ? 0 : runs & (~uint64_t{0} << past);
        }
      }
#endif
      if (runs == 0) {
        break;
      }
      const size_t at = word * 64 + static_cast<size_t>(std::countr_zero(runs));
      runs &= runs - 1;
      literal(from, at);
      // Bytes of 0xC0 or more, each unlike its next (and the first unlike
      // the one before, as a run starts there): runs of one, 16 at once.
      const size_t lone = std::min<size_t>(
          static_cast<size_t>(std::countr_one(Window(stops, at) & Window(unlike, at))), 16);
      if (lone != 0 && at + 16 <= n) {
        gfx::PutPairsOfOne(r + at, o);
        o += 2 * lone;
        from = at + lone;
        const size_t past = from - word * 64;
        runs = past >= 64 ? 0 : runs & (~uint64_t{0} << past);
        continue;
      }
      const size_t end = NextSet(unlike, at) + 1;
      const uint8_t v = r[at];
      size_t length = end - at;
      // 63 is the longest run; what is left after the longest runs starts
      // a new one, and a single byte below 0xC0 is written as it is.
      while (length > static_cast<size_t>(kPcxMaxRun)) {
        o[0] = static_cast<uint8_t>(0xC0 | kPcxMaxRun);
        o[1] = v;
        o += 2;
        length -= kPcxMaxRun;
      }
      if (length == 1 && v < 0xC0) {
        *o++ = v;
      } else {
        o[0] = static_cast<uint8_t>(0xC0 | length);
        o[1] = v;
        o += 2;
      }
      from = end;
    }
  }
  literal(from, n);
  out->resize(static_cast<size_t>(o - out->data()));
}

[[gnu::flatten]] void EncodeRowPortable(std::span<const uint8_t> row, std::vector<uint8_t>* out) {
  EncodeRow<PcxPath::Portable>(row, out);
}

#if VORTELLE_PCX_SHUFFLE
[[gnu::target("ssse3"), gnu::flatten]] void EncodeRowShuffled(std::span<const uint8_t> row,
                                                              std::vector<uint8_t>* out) {
  EncodeRow<PcxPath::Shuffle>(row, out);
}

#endif

using RowEncoder = void (*)(std::span<const uint8_t>, std::vector<uint8_t>*);
// The wide and compress paths encode with the shuffles: AVX2 made the
// encoder no faster.
constexpr RowEncoder kRowEncoders[] = {
    &EncodeRowPortable,
#if VORTELLE_PCX_SHUFFLE
    &EncodeRowShuffled,
    &EncodeRowShuffled,
    &EncodeRowShuffled,
#endif
};

}  // namespace

void EncodePcxRow(std::span<const uint8_t> row, std::vector<uint8_t>* out) {
  kRowEncoders[PathIndex()](row, out);
}

std::span<const PcxPath> PcxPaths() {
  const Paths& paths = SupportedPaths();
  return {paths.list.data(), paths.count};
}

PcxPath CurrentPcxPath() {
  return ChosenPath().load(std::memory_order_relaxed);
}

bool UsePcxPath(PcxPath path) {
  const std::span<const PcxPath> paths = PcxPaths();
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
    return false;
  }
  ChosenPath().store(path, std::memory_order_relaxed);
  return true;
}

const char* PcxPathName(PcxPath path) {
  switch (path) {
    case PcxPath::Portable:
      return "portable";
    case PcxPath::Shuffle:
      return "ssse3";
    case PcxPath::Wide:
      return "avx2";
    case PcxPath::Compress:
      return "avx512";
  }
  return "?";
}

}  // namespace svgakit
