#include "host/record/vp8l.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {
namespace {

using Token = Vp8lCoder::Token;

constexpr uint32_t kSignature = 0x2F;
constexpr uint32_t kColourIndexing = 3;  // the transform's number
constexpr size_t kMaxCopy = 4096;
constexpr size_t kMinCopy = 2;     // shorter matches are coded as literals
constexpr uint32_t kRowAbove = 1;  // the distance codes of the two copies used
constexpr uint32_t kPixelBefore = 2;
constexpr int kGreenSymbols = 256 + 24;  // literals and copy lengths
constexpr int kCacheBits = 10;           // the colour cache of ARGB images
constexpr uint32_t kCacheSize = 1u << kCacheBits;
constexpr int kMaxGreenSymbols = kGreenSymbols + static_cast<int>(kCacheSize);
constexpr int kLiteralSymbols = 256;
constexpr int kDistanceSymbols = 40;
constexpr int kLengthSymbols = 19;  // of the code that codes code lengths
constexpr int kMaxCodeLength = 15;
constexpr int kMaxLengthCodeLength = 7;
constexpr std::array<uint8_t, kLengthSymbols> kLengthOrder = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                                              7,  8,  9, 10, 11, 12, 13, 14, 15};

// Grows `buffer` to hold `size` items at least; it never shrinks, so that
// frames of other sizes do not clear it again each time.
template <typename T>
T* Room(std::vector<T>* buffer, size_t size) {
  if (buffer->size() < size) {
    buffer->resize(size);
  }
  return buffer->data();
}

// Bits go out least significant first, as the format reads them, into a
// buffer kept from frame to frame; End copies them out.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* buffer) : buffer_(buffer) { Room(buffer_, 4096); }

  void Put(uint32_t value, int count) {
    bits_ |= uint64_t{value} << used_;
    used_ += count;
    if (used_ >= 32) {
      if (at_ + 4 > buffer_->size()) {
        buffer_->resize(buffer_->size() * 2);
      }
      uint8_t* to = buffer_->data() + at_;
      to[0] = static_cast<uint8_t>(bits_);
      to[1] = static_cast<uint8_t>(bits_ >> 8);
      to[2] = static_cast<uint8_t>(bits_ >> 16);
      to[3] = static_cast<uint8_t>(bits_ >> 24);
      at_ += 4;
      bits_ >>= 32;
      used_ -= 32;
    }
  }

  // Pads the last byte with zeros; `out` gets everything written.
  void End(std::vector<uint8_t>* out) {
    uint8_t* bytes = Room(buffer_, at_ + 8);
    for (; used_ > 0; used_ -= 8) {
      bytes[at_++] = static_cast<uint8_t>(bits_);
      bits_ >>= 8;
    }
    out->assign(bytes, bytes + at_);
  }

 private:
  std::vector<uint8_t>* buffer_;
  size_t at_ = 0;
  uint64_t bits_ = 0;
  int used_ = 0;
};

// A length or a distance as the format splits it: a prefix symbol and
// extra bits taken as they are.
struct Split {
  uint32_t symbol;
  int extra_bits;
  uint32_t extra;
};

Split SplitValue(uint32_t value) {
  const uint32_t v = value - 1;
  if (v < 4) {
    return {v, 0, 0};
  }
  const int high = std::bit_width(v) - 1;
  const int extra_bits = high - 1;
  return {static_cast<uint32_t>(2 * high) + ((v >> extra_bits) & 1), extra_bits,
          v & ((1u << extra_bits) - 1)};
}

// A prefix code: each symbol's length and its bits, reversed so that they
// go out first bit first.
struct PrefixCode {
  std::array<uint8_t, kMaxGreenSymbols> length{};
  std::array<uint16_t, kMaxGreenSymbols> bits{};

  void Put(BitWriter* out, uint32_t symbol) const { out->Put(bits[symbol], length[symbol]); }
};

// Huffman code lengths of the counted symbols, none longer than `limit`
// (the counts are flattened until the tree is shallow enough); symbols not
// counted get 0. Needs two counted symbols at least.
void HuffmanLengths(const uint32_t* counts, int size, int limit, uint8_t* lengths) {
  struct Leaf {
    uint32_t count;
    int symbol;
  };
  std::array<Leaf, kMaxGreenSymbols> leaves;
  int used = 0;
  for (int s = 0; s < size; ++s) {
    lengths[s] = 0;
    if (counts[s] != 0) {
      leaves[static_cast<size_t>(used++)] = {counts[s], s};
    }
  }
  std::array<uint64_t, 2 * kMaxGreenSymbols> weight;
  std::array<int, 2 * kMaxGreenSymbols> parent;
  std::array<int, 2 * kMaxGreenSymbols> depth;
  for (int shift = 0;; ++shift) {
    std::stable_sort(leaves.begin(), leaves.begin() + used, [shift](const Leaf& a, const Leaf& b) {
      return (a.count >> shift) < (b.count >> shift);
    });
    for (int i = 0; i < used; ++i) {
      weight[static_cast<size_t>(i)] = std::max(leaves[static_cast<size_t>(i)].count >> shift, 1u);
    }
    // Two queues: the leaves in order and the joined nodes as made.
    int leaf = 0;
    int joined = used;
    int next = used;
    const auto take = [&]() {
      if (leaf < used && (joined >= next || weight[static_cast<size_t>(leaf)] <=
                                                weight[static_cast<size_t>(joined)])) {
        return leaf++;
      }
      return joined++;
    };
    for (int k = 0; k < used - 1; ++k) {
      const int a = take();
      const int b = take();
      weight[static_cast<size_t>(next)] =
          weight[static_cast<size_t>(a)] + weight[static_cast<size_t>(b)];
      parent[static_cast<size_t>(a)] = next;
      parent[static_cast<size_t>(b)] = next;
      ++next;
    }
    depth[static_cast<size_t>(next - 1)] = 0;
    int deepest = 0;
    for (int node = next - 2; node >= 0; --node) {
      depth[static_cast<size_t>(node)] =
          depth[static_cast<size_t>(parent[static_cast<size_t>(node)])] + 1;
      deepest = std::max(deepest, depth[static_cast<size_t>(node)]);
    }
    if (deepest <= limit) {
      for (int i = 0; i < used; ++i) {
        lengths[leaves[static_cast<size_t>(i)].symbol] =
            static_cast<uint8_t>(depth[static_cast<size_t>(i)]);
      }
      return;
    }
  }
}

// The canonical code of the lengths: shorter codes first, and among codes
// of one length, the lower symbol first.
void CanonicalBits(const uint8_t* lengths, int size, uint16_t* bits) {
  std::array<int, kMaxCodeLength + 1> count{};
  for (int s = 0; s < size; ++s) {
    ++count[lengths[s]];
  }
  count[0] = 0;
  std::array<uint32_t, kMaxCodeLength + 1> next{};
  uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    code = (code + static_cast<uint32_t>(count[static_cast<size_t>(length - 1)])) << 1;
    next[static_cast<size_t>(length)] = code;
  }
  for (int s = 0; s < size; ++s) {
    const int length = lengths[s];
    bits[s] = 0;
    if (length != 0) {
      const uint32_t value = next[static_cast<size_t>(length)]++;
      uint32_t reversed = 0;
      for (int i = 0; i < length; ++i) {
        reversed |= ((value >> i) & 1) << (length - 1 - i);
      }
      bits[s] = static_cast<uint16_t>(reversed);
    }
  }
}

// Lengths for the counts that make a code the format can read: every code
// written out in full has two symbols at least (a second, never used, is
// given when one alone was counted).
void CodeLengths(const uint32_t* counts, int size, int limit, uint8_t* lengths) {
  int used = 0;
  int only = 0;
  for (int s = 0; s < size; ++s) {
    if (counts[s] != 0) {
      ++used;
      only = s;
    }
  }
  if (used >= 2) {
    HuffmanLengths(counts, size, limit, lengths);
    return;
  }
  std::fill_n(lengths, size, 0);
  lengths[only] = 1;
  lengths[only == 0 ? 1 : 0] = 1;
}

// Writes how the code lengths are coded and the lengths: runs of zeros as
// 17 and 18, repeats of a length as 16.
void PutLengths(BitWriter* out, const uint8_t* lengths, int size) {
  struct Step {
    uint8_t symbol;
    uint8_t extra;
  };
  std::array<Step, kMaxGreenSymbols> steps;
  size_t count = 0;
  for (int i = 0; i < size;) {
    const uint8_t length = lengths[i];
    int run = 1;
    while (i + run < size && lengths[i + run] == length) {
      ++run;
    }
    i += run;
    if (length == 0) {
      for (; run >= 11; run -= std::min(run, 138)) {
        steps[count++] = {18, static_cast<uint8_t>(std::min(run, 138) - 11)};
      }
      if (run >= 3) {
        steps[count++] = {17, static_cast<uint8_t>(run - 3)};
        run = 0;
      }
    } else {
      steps[count++] = {length, 0};
      for (--run; run >= 3; run -= std::min(run, 6)) {
        steps[count++] = {16, static_cast<uint8_t>(std::min(run, 6) - 3)};
      }
    }
    for (; run > 0; --run) {
      steps[count++] = {length, 0};
    }
  }
  std::array<uint32_t, kLengthSymbols> counts{};
  for (size_t i = 0; i < count; ++i) {
    ++counts[steps[i].symbol];
  }
  std::array<uint8_t, kLengthSymbols> code_lengths{};
  std::array<uint16_t, kLengthSymbols> code_bits{};
  CodeLengths(counts.data(), kLengthSymbols, kMaxLengthCodeLength, code_lengths.data());
  CanonicalBits(code_lengths.data(), kLengthSymbols, code_bits.data());
  int sent = kLengthSymbols;
  while (sent > 4 && code_lengths[kLengthOrder[static_cast<size_t>(sent - 1)]] == 0) {
    --sent;
  }
  out->Put(0, 1);  // a normal code
  out->Put(static_cast<uint32_t>(sent - 4), 4);
  for (int i = 0; i < sent; ++i) {
    out->Put(code_lengths[kLengthOrder[static_cast<size_t>(i)]], 3);
  }
  out->Put(0, 1);  // every symbol's length follows
  constexpr std::array<int, 3> kExtraBits = {2, 3, 7};
  for (size_t i = 0; i < count; ++i) {
    const Step step = steps[i];
    out->Put(code_bits[step.symbol], code_lengths[step.symbol]);
    if (step.symbol >= 16) {
      out->Put(step.extra, kExtraBits[step.symbol - 16u]);
    }
  }
}

// Builds the code of the counts and writes it: as a simple code when it
// has at most two symbols, both below 256 (one symbol takes no bits at
// all), else in full.
void PutCode(BitWriter* out, const uint32_t* counts, int size, PrefixCode* code) {
  std::array<int, 2> symbols{};
  int used = 0;
  for (int s = 0; s < size; ++s) {
    if (counts[s] != 0) {
      if (used < 2) {
        symbols[static_cast<size_t>(used)] = s;
      }
      ++used;
    }
  }
  std::fill_n(code->length.begin(), size, 0);
  std::fill_n(code->bits.begin(), size, 0);
  const int highest = used == 0 ? 0 : symbols[static_cast<size_t>(std::min(used, 2) - 1)];
  if (used <= 2 && highest < 256) {
    out->Put(1, 1);
    out->Put(used == 2 ? 1 : 0, 1);
    if (symbols[0] < 2) {
      out->Put(0, 1);
      out->Put(static_cast<uint32_t>(symbols[0]), 1);
    } else {
      out->Put(1, 1);
      out->Put(static_cast<uint32_t>(symbols[0]), 8);
    }
    if (used == 2) {
      out->Put(static_cast<uint32_t>(symbols[1]), 8);
      code->length[static_cast<size_t>(symbols[0])] = 1;
      code->length[static_cast<size_t>(symbols[1])] = 1;
      code->bits[static_cast<size_t>(symbols[1])] = 1;
    }
    return;
  }
  CodeLengths(counts, size, kMaxCodeLength, code->length.data());
  CanonicalBits(code->length.data(), size, code->bits.data());
  PutLengths(out, code->length.data(), size);
}

Token Literal(uint32_t pixel) {
  return {pixel, static_cast<uint16_t>((pixel >> 8) & 0xFF), Vp8lCoder::kNoDistance, 0};
}

// A copy of `length` pixels from `distance` back (as the format codes
// distances: kRowAbove or kPixelBefore, which need no extra bits).
Token Copy(size_t length, uint32_t distance) {
  const Split split = SplitValue(static_cast<uint32_t>(length));
  return {split.extra, static_cast<uint16_t>(256 + split.symbol),
          static_cast<uint8_t>(SplitValue(distance).symbol),
          static_cast<uint8_t>(split.extra_bits)};
}

// Writes an image of tokens: whether it has a colour cache (of 2^`cache_bits`
// colours; 0: none), with `main` the bit that says one group of codes
// serves the whole image, then the group's five codes and the tokens in
// them. With `indexes`, every literal is a colour index, in the green
// channel alone.
void PutImage(BitWriter* out, const std::vector<Token>& tokens, bool main, bool indexes,
              int cache_bits) {
  const int green_symbols = kGreenSymbols + (cache_bits == 0 ? 0 : 1 << cache_bits);
  std::array<uint32_t, kMaxGreenSymbols> green{};
  std::array<std::array<uint32_t, kLiteralSymbols>, 3> rba{};  // red, blue, alpha
  std::array<uint32_t, kDistanceSymbols + 1> distance{};       // and kNoDistance
  for (const Token& token : tokens) {
    ++green[token.green];
    ++distance[token.distance];
  }
  if (indexes) {
    rba[0][0] = rba[1][0] = rba[2][0] = 1;
  } else {
    for (const Token& token : tokens) {
      if (token.green < 256) {
        ++rba[0][(token.value >> 16) & 0xFF];
        ++rba[1][token.value & 0xFF];
        ++rba[2][token.value >> 24];
      }
    }
  }
  if (cache_bits == 0) {
    out->Put(0, 1);
  } else {
    out->Put(1, 1);
    out->Put(static_cast<uint32_t>(cache_bits), 4);
  }
  if (main) {
    out->Put(0, 1);  // one group of codes
  }
  PrefixCode green_code;
  std::array<PrefixCode, 3> rba_code;
  PrefixCode distance_code;  // kNoDistance takes no bits
  PutCode(out, green.data(), green_symbols, &green_code);
  for (size_t i = 0; i < 3; ++i) {
    PutCode(out, rba[i].data(), kLiteralSymbols, &rba_code[i]);
  }
  PutCode(out, distance.data(), kDistanceSymbols, &distance_code);
  for (const Token& token : tokens) {
    // A copy's length and its extra bits in one go; a literal has none.
    const uint32_t extra = token.value & ((1u << token.extra_bits) - 1);
    out->Put(green_code.bits[token.green] | extra << green_code.length[token.green],
             green_code.length[token.green] + token.extra_bits);
    distance_code.Put(out, token.distance);
    if (!indexes && token.green < 256) {
      rba_code[0].Put(out, (token.value >> 16) & 0xFF);
      rba_code[1].Put(out, token.value & 0xFF);
      rba_code[2].Put(out, token.value >> 24);
    }
  }
}

// How many pixels from the start `a` and `b` agree in, up to `limit`.
template <typename Pixel>
size_t Match(const Pixel* a, const Pixel* b, size_t limit) {
  size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(Pixel);
    for (; k + kPerWord <= limit; k += kPerWord) {
      uint64_t x = 0;
      uint64_t y = 0;
      std::memcpy(&x, a + k, sizeof x);
      std::memcpy(&y, b + k, sizeof y);
      if (x != y) {
        return k + static_cast<size_t>(std::countr_zero(x ^ y)) / (8 * sizeof(Pixel));
      }
    }
  }
  while (k < limit && a[k] == b[k]) {
    ++k;
  }
  return k;
}

// The tokens of an image `width` pixels wide: each pixel starts a copy
// from the pixel before or the row above, whichever goes further, or is a
// literal when neither goes far enough. With a colour cache (ARGB pixels
// only), a literal the cache holds is coded as its place there; the cache
// takes every pixel as the decoder's does.
template <typename Pixel>
void Tokenize(const Pixel* pixels, size_t width, size_t count, std::vector<Token>* tokens,
              uint32_t* cache = nullptr) {
  const auto slot = [](uint32_t argb) { return (argb * 0x1E35A7BDu) >> (32 - kCacheBits); };
  tokens->clear();
  for (size_t i = 0; i < count;) {
    const size_t limit = std::min(count - i, kMaxCopy);
    const Pixel pixel = pixels[i];
    size_t run = 0;
    size_t up = 0;
    if (i > 0 && pixels[i - 1] == pixel) {
      run = Match(pixels + i, pixels + i - 1, limit);
    }
    if (run < limit && i >= width && pixels[i - width] == pixel) {
      up = Match(pixels + i, pixels + i - width, limit);
    }
    if (run >= kMinCopy && run >= up) {
      // The pixel before, put in the cache last, is already there.
      tokens->push_back(Copy(run, kPixelBefore));
      i += run;
    } else if (up >= kMinCopy) {
      tokens->push_back(Copy(up, kRowAbove));
      if constexpr (sizeof(Pixel) == 4) {
        for (size_t k = 0; cache != nullptr && k < up; ++k) {
          cache[slot(pixels[i + k])] = pixels[i + k];
        }
      }
      i += up;
    } else {
      // An index goes in the green channel.
      const uint32_t value = sizeof(Pixel) == 1 ? uint32_t{pixel} << 8 : uint32_t{pixel};
      if (cache != nullptr) {
        const uint32_t at = slot(value);
        if (cache[at] == value) {
          tokens->push_back(
              {value, static_cast<uint16_t>(kGreenSymbols + at), Vp8lCoder::kNoDistance, 0});
        } else {
          tokens->push_back(Literal(value));
          cache[at] = value;
        }
      } else {
        tokens->push_back(Literal(value));
      }
      ++i;
    }
  }
}

uint64_t LittleEndian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    uint64_t out = 0;
    for (int i = 0; i < 8; ++i) {
      out = out << 8 | (v >> (8 * i) & 0xFF);
    }
    return out;
  }
  return v;
}

// Which of kCount (8 to 32) pixels changed, a bit each, the first in bit 0.
template <int kCount>
uint32_t Changed(const uint32_t* now, const uint32_t* before) {
  uint32_t changed = 0;
#if defined(__SSE2__)
  for (int at = 0; at < kCount; at += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + at));
    changed |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))))
               << at;
  }
  changed = ~changed;
#else
  for (int k = 0; k < kCount; ++k) {
    changed |= uint32_t{now[k] != before[k]} << k;
  }
#endif
  return kCount == 32 ? changed : changed & ((1u << kCount) - 1);
}

// Eight indexes, one a byte of `v` (the first in the low byte), bundled:
// kBits bits each, the first in the low bits.
template <int kBits>
uint64_t Bundle8(uint64_t v) {
  v = (v | v >> (8 - kBits)) & (0x0001000100010001ull * ((1u << (2 * kBits)) - 1));
  v = (v | v >> (16 - 2 * kBits)) & (0x0000000100000001ull * ((1u << (4 * kBits)) - 1));
  return (v | v >> (32 - 4 * kBits)) & ((uint64_t{1} << (8 * kBits)) - 1);
}

// Bundles rows of `width` indexes 2^kShift a byte, into rows of
// `packed_width` bytes.
template <int kShift>
void Bundle(const uint8_t* index, size_t width, size_t height, size_t packed_width,
            uint8_t* packed) {
  constexpr int kBits = 8 >> kShift;
  constexpr size_t kBytesPer8 = 8 >> kShift;
  const size_t whole = width / 8;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* from = index + y * width;
    uint8_t* to = packed + y * packed_width;
    for (size_t g = 0; g < whole; ++g, to += kBytesPer8) {
      uint64_t v = 0;
      std::memcpy(&v, from + 8 * g, 8);
      v = v == 0 ? 0 : Bundle8<kBits>(LittleEndian(v));
      for (size_t b = 0; b < kBytesPer8; ++b) {
        to[b] = static_cast<uint8_t>(v >> (8 * b));
      }
    }
    if (whole * 8 < width) {
      uint64_t v = 0;
      for (size_t x = whole * 8; x < width; ++x) {
        v |= uint64_t{from[x]} << (8 * (x - whole * 8));
      }
      v = Bundle8<kBits>(v);
      for (size_t b = 0; whole * kBytesPer8 + b < packed_width; ++b) {
        to[b] = static_cast<uint8_t>(v >> (8 * b));
      }
    }
  }
}

uint32_t Subtract(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= ((((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) & 0xFF) << shift;
  }
  return out;
}

}  // namespace

int Vp8lCoder::Find(uint32_t rgb) {
  for (uint32_t slot = (rgb * 0x9E3779B1u) >> (32 - kSlotBits);; slot = (slot + 1) & (kSlots - 1)) {
    if (slot_index_[slot] < 0) {
      if (colours_.size() == 256) {
        return -1;
      }
      slot_colour_[slot] = rgb;
      slot_index_[slot] = static_cast<int16_t>(colours_.size());
      colours_.push_back(0xFF000000u | rgb);
    }
    if (slot_colour_[slot] == rgb) {
      last_rgb_ = rgb;
      last_index_ = slot_index_[slot];
      return last_index_;
    }
  }
}

bool Vp8lCoder::Index(const Vp8lImage& image) {
  const auto width = static_cast<size_t>(image.width);
  colours_.clear();
  slot_index_.fill(-1);
  last_rgb_ = kNoColour;
  if (image.before != nullptr) {
    colours_.push_back(0);  // index 0: transparent, unchanged
  }
  Room(&index_, width * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* now = image.now + y * image.pitch;
    uint8_t* row = index_.data() + static_cast<size_t>(y) * width;
    if (image.before == nullptr) {
      for (size_t x = 0; x < width; ++x) {
        const int index = Lookup(now[x]);
        if (index < 0) {
          return false;
        }
        row[x] = static_cast<uint8_t>(index);
      }
      continue;
    }
    const uint32_t* before = image.before + y * image.pitch;
    size_t x = 0;
    // 32 pixels at a time, then 8.
    const auto look = [&](uint32_t changed, size_t count) {
      std::memset(row + x, 0, count);
      for (uint32_t bits = changed; bits != 0; bits &= bits - 1) {
        const auto k = static_cast<size_t>(std::countr_zero(bits));
        const int index = Lookup(now[x + k]);
        if (index < 0) {
          return false;
        }
        row[x + k] = static_cast<uint8_t>(index);
      }
      x += count;
      return true;
    };
    while (x + 32 <= width) {
      if (!look(Changed<32>(now + x, before + x), 32)) {
        return false;
      }
    }
    while (x + 8 <= width) {
      if (!look(Changed<8>(now + x, before + x), 8)) {
        return false;
      }
    }
    for (; x < width; ++x) {
      const int index = now[x] == before[x] ? 0 : Lookup(now[x]);
      if (index < 0) {
        return false;
      }
      row[x] = static_cast<uint8_t>(index);
    }
  }
  return true;
}

void Vp8lCoder::Direct(const Vp8lImage& image) {
  const auto width = static_cast<size_t>(image.width);
  Room(&argb_, width * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* now = image.now + y * image.pitch;
    const uint32_t* before = image.before != nullptr ? image.before + y * image.pitch : nullptr;
    uint32_t* row = argb_.data() + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) {
      row[x] = before != nullptr && now[x] == before[x] ? 0u : 0xFF000000u | now[x];
    }
  }
}

void Vp8lCoder::Encode(const Vp8lImage& image, std::vector<uint8_t>* out) {
  BitWriter bits(&bytes_);
  bits.Put(kSignature, 8);
  bits.Put(static_cast<uint32_t>(image.width - 1), 14);
  bits.Put(static_cast<uint32_t>(image.height - 1), 14);
  bits.Put(image.before != nullptr ? 1 : 0, 1);  // whether any pixel is transparent
  bits.Put(0, 3);                                // version
  const auto width = static_cast<size_t>(image.width);
  const auto height = static_cast<size_t>(image.height);
  if (!Index(image)) {
    Direct(image);
    bits.Put(0, 1);  // no transform
    // No pixel is 0x00000001 (transparent is all zeros): the cache starts
    // with nothing in it that a pixel could be found as.
    cache_.fill(1);
    Tokenize(argb_.data(), width, width * height, &tokens_, cache_.data());
    PutImage(&bits, tokens_, true, false, kCacheBits);
    bits.End(out);
    return;
  }
  const size_t colours = colours_.size();
  bits.Put(1, 1);
  bits.Put(kColourIndexing, 2);
  bits.Put(static_cast<uint32_t>(colours - 1), 8);
  // The table, each colour as its difference from the one before.
  tokens_.clear();
  uint32_t previous = 0;
  for (const uint32_t colour : colours_) {
    tokens_.push_back(Literal(Subtract(colour, previous)));
    previous = colour;
  }
  PutImage(&bits, tokens_, false, false, 0);
  bits.Put(0, 1);  // no other transform
  // Up to 16 colours: 2, 4 or 8 pixels a byte, the first in the low bits.
  const int shift = colours <= 2 ? 3 : colours <= 4 ? 2 : colours <= 16 ? 1 : 0;
  if (shift == 0) {
    Tokenize(index_.data(), width, width * height, &tokens_);
  } else {
    const size_t packed_width = (width + (size_t{1} << shift) - 1) >> shift;
    Room(&packed_, packed_width * height);
    if (shift == 1) {
      Bundle<1>(index_.data(), width, height, packed_width, packed_.data());
    } else if (shift == 2) {
      Bundle<2>(index_.data(), width, height, packed_width, packed_.data());
    } else {
      Bundle<3>(index_.data(), width, height, packed_width, packed_.data());
    }
    Tokenize(packed_.data(), packed_width, packed_width * height, &tokens_);
  }
  PutImage(&bits, tokens_, true, true, 0);
  bits.End(out);
}

}  // namespace host
