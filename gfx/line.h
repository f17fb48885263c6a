// Line rasterisers over a byte-per-pixel frame buffer: the Bresenham line and
// the Wu shaded line, both clipped to a rectangle.
//
// Clipping happens once per line: the first and last steps that fall inside
// the rectangle are computed in closed form, then the inner loop runs with no
// bounds tests. The pixels drawn are exactly those of the unclipped line that
// lie inside the rectangle. Pure code: no machine calls; the caller charges
// the returned pixel count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gfx/words.h"

namespace gfx {

// A frame buffer: one byte per pixel.
struct Canvas {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes per row
};

// Any struct with the same four fields (pc::Surface) as a canvas.
template <class S>
Canvas CanvasOf(const S& s) {
  return Canvas{s.pixels, s.width, s.height, s.pitch};
}

// Inclusive corners; empty when x2 < x1 or y2 < y1.
struct Rect {
  int x1 = 0;
  int y1 = 0;
  int x2 = -1;
  int y2 = -1;
};

inline Rect WholeCanvas(const Canvas& canvas) {
  return Rect{0, 0, canvas.width - 1, canvas.height - 1};
}

// The part of `clip` that lies on the canvas.
inline Rect ClipToCanvas(Rect clip, const Canvas& canvas) {
  return Rect{std::max(clip.x1, 0), std::max(clip.y1, 0), std::min(clip.x2, canvas.width - 1),
              std::min(clip.y2, canvas.height - 1)};
}

inline bool IsEmpty(const Rect& r) {
  return r.x2 < r.x1 || r.y2 < r.y1;
}

// What a line does to each pixel it touches.
enum class PixelOp : uint8_t { Set, Xor, And, Or };

// ---- reference loops: unclipped, one callback per pixel -------------------
// These are the definitions of the two lines; the clipped versions below
// draw the same pixels. Tests and benchmarks use them as the plain loops.

// Bresenham from (x1, y1) to (x2, y2), both ends included. Decisions depend
// only on |dx| and |dy| and steps follow their signs, so the mirror image of
// a line is the line of the mirrored end points, pixel for pixel. A tie goes
// to the pixel without the minor step. plot(x, y).
template <class Plot>
void TraceLine(int x1, int y1, int x2, int y2, Plot plot) {
  const int64_t dx = x2 >= x1 ? int64_t{x2} - x1 : int64_t{x1} - x2;
  const int64_t dy = y2 >= y1 ? int64_t{y2} - y1 : int64_t{y1} - y2;
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  int64_t x = x1;
  int64_t y = y1;
  if (dx >= dy) {
    int64_t d = 2 * dy - dx;
    for (int64_t k = 0; k <= dx; ++k) {
      plot(x, y);
      if (d > 0) {
        y += sy;
        d -= 2 * dx;
      }
      d += 2 * dy;
      x += sx;
    }
  } else {
    int64_t d = 2 * dx - dy;
    for (int64_t k = 0; k <= dy; ++k) {
      plot(x, y);
      if (d > 0) {
        x += sx;
        d -= 2 * dy;
      }
      d += 2 * dx;
      y += sy;
    }
  }
}

// Wu's shaded line with 2^bits shades over a palette ramp, drawn from the
// upper end down. The end points get `colour`; every step in between sets a
// pair across the minor axis: the pixel on the path colour + w, its
// neighbour colour + (w XOR (2^bits - 1)), where w is the top `bits` bits of
// the 16-bit error accumulator. Colour sums wrap modulo 256. Horizontal,
// vertical and exactly diagonal lines are solid. plot(x, y, colour).
// Kept: the weights are added to the colour number, not to a brightness:
// over a palette that is no ramp the line gets coloured fringes, and its
// mirror images are not pixel for pixel alike.
template <class Plot>
void TraceWuLine(int x0, int y0, int x1, int y1, uint8_t colour, int bits, Plot plot) {
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t dx = x1 >= x0 ? int64_t{x1} - x0 : int64_t{x0} - x1;
  const int64_t dy = int64_t{y1} - y0;
  if (dx == 0 || dy == 0 || dx == dy) {
    TraceLine(x0, y0, x1, y1, [&](int64_t x, int64_t y) { plot(x, y, colour); });
    return;
  }
  bits = std::clamp(bits, 0, 8);
  const int shift = 16 - bits;
  const unsigned mask = (1u << bits) - 1u;
  const int xdir = x1 >= x0 ? 1 : -1;
  plot(int64_t{x0}, int64_t{y0}, colour);
  uint16_t acc = 0;
  int64_t x = x0;
  int64_t y = y0;
  if (dy > dx) {
    const auto adj = static_cast<uint16_t>((static_cast<uint64_t>(dx) << 16) / dy);
    for (int64_t n = dy - 1; n > 0; --n) {
      const uint16_t before = acc;
      acc = static_cast<uint16_t>(acc + adj);
      if (acc <= before) {
        x += xdir;
      }
      ++y;
      const unsigned w = acc >> shift;
      plot(x, y, static_cast<uint8_t>(colour + w));
      plot(x + xdir, y, static_cast<uint8_t>(colour + (w ^ mask)));
    }
  } else {
    const auto adj = static_cast<uint16_t>((static_cast<uint64_t>(dy) << 16) / dx);
    for (int64_t n = dx - 1; n > 0; --n) {
      const uint16_t before = acc;
      acc = static_cast<uint16_t>(acc + adj);
      if (acc <= before) {
        ++y;
      }
      x += xdir;
      const unsigned w = acc >> shift;
      plot(x, y, static_cast<uint8_t>(colour + w));
      plot(x, y + 1, static_cast<uint8_t>(colour + (w ^ mask)));
    }
  }
  plot(int64_t{x1}, int64_t{y1}, colour);
}

namespace detail {

// A line in major/minor terms: step k (0 .. steps) is at major coordinate
// major0 + major_sign * k.
struct Axes {
  bool x_major = true;
  int64_t major0 = 0, minor0 = 0;
  int64_t d_major = 0, d_minor = 0;
  int major_sign = 1, minor_sign = 1;
  int64_t clip_major1 = 0, clip_major2 = 0, clip_minor1 = 0, clip_minor2 = 0;
};

inline Axes MakeAxes(const Rect& clip, int x1, int y1, int x2, int y2, bool x_major) {
  Axes a;
  a.x_major = x_major;
  const int64_t dx = x2 >= x1 ? int64_t{x2} - x1 : int64_t{x1} - x2;
  const int64_t dy = y2 >= y1 ? int64_t{y2} - y1 : int64_t{y1} - y2;
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  if (x_major) {
    a.major0 = x1, a.minor0 = y1, a.d_major = dx, a.d_minor = dy;
    a.major_sign = sx, a.minor_sign = sy;
    a.clip_major1 = clip.x1, a.clip_major2 = clip.x2;
    a.clip_minor1 = clip.y1, a.clip_minor2 = clip.y2;
  } else {
    a.major0 = y1, a.minor0 = x1, a.d_major = dy, a.d_minor = dx;
    a.major_sign = sy, a.minor_sign = sx;
    a.clip_major1 = clip.y1, a.clip_major2 = clip.y2;
    a.clip_minor1 = clip.x1, a.clip_minor2 = clip.x2;
  }
  return a;
}

// Offsets along an axis, counted in its sign's direction from `origin`, that
// lie inside [c1, c2].
inline void OffsetRange(int64_t origin, int sign, int64_t c1, int64_t c2, int64_t* lo,
                        int64_t* hi) {
  if (sign > 0) {
    *lo = c1 - origin;
    *hi = c2 - origin;
  } else {
    *lo = origin - c2;
    *hi = origin - c1;
  }
}

// Smallest integer >= n / d for d > 0.
inline int64_t CeilDiv(int64_t n, int64_t d) {
  const int64_t q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}

inline ptrdiff_t Offset(const Canvas& canvas, int64_t x, int64_t y) {
  return static_cast<ptrdiff_t>(y * canvas.pitch + x);
}

}  // namespace detail

// What a line does to each pixel for PixelOp::Set; the run-slice loop knows
// it and fills a run a word at a time.
struct SetPixel {
  uint8_t colour;
  void operator()(uint8_t& pixel) const { pixel = colour; }
};

namespace detail {

// Lines shorter than this step in fixed point (below).
inline constexpr int64_t kFixedLimit = int64_t{1} << 16;
inline constexpr int kFixedBits = 46;

// The error-term loop, for any length. The loops take `fn` by value: a copy
// of its own cannot alias the frame buffer, so its colour stays in a register.
template <class Fn>
inline void LineLoop(uint8_t* px, ptrdiff_t at, ptrdiff_t major_step, ptrdiff_t minor_step,
                     int64_t d, int64_t two_major, int64_t two_minor, int64_t count, Fn fn) {
  for (int64_t n = 0; n < count; ++n) {
    fn(px[at]);
    if (d > 0) {
      at += minor_step;
      d -= two_major;
    }
    d += two_minor;
    at += major_step;
  }
}

// The same pixels without a data-dependent branch: the minor offset of step
// k, floor((2 d_minor k + d_major - 1) / (2 d_major)), is (k A + B) >> 46 with
// A and B rounded up. The rounding error stays below 2^-30 while d_major <
// 2^16, less than the 1 / (2 d_major) that separates the quotient from the
// next whole number, so the floor is exact.
template <class Fn>
inline void FixedLineLoop(uint8_t* px, ptrdiff_t at, ptrdiff_t major_step, ptrdiff_t minor_step,
                          int64_t k_lo, int64_t d_major, int64_t d_minor, int64_t count, Fn fn) {
  const uint64_t big = uint64_t{1} << kFixedBits;
  const auto dmaj = static_cast<uint64_t>(d_major);
  const uint64_t a = (static_cast<uint64_t>(d_minor) * big + dmaj - 1) / dmaj;
  const uint64_t b = ((dmaj - 1) * (big / 2) + dmaj - 1) / dmaj;
  uint64_t acc = static_cast<uint64_t>(k_lo) * a + b;
  // Offsets from the step's minor offset counted from 0, not from k_lo's.
  at -= static_cast<ptrdiff_t>(acc >> kFixedBits) * minor_step;
  auto step = [&] {
    fn(px[at + static_cast<ptrdiff_t>(acc >> kFixedBits) * minor_step]);
    acc += a;
    at += major_step;
  };
  int64_t n = count;
  for (; n >= 4; n -= 4) {  // four steps a turn: the loop test costs a quarter
    step();
    step();
    step();
    step();
  }
  for (; n > 0; --n) {
    step();
  }
}

// The pixels of FixedLineLoop with a 64-bit fraction whose carry is the
// minor step, for lines with d_minor < d_major: no shift or multiply a
// pixel. The fraction of step k is k A + B modulo 2^64 with A and B a
// little above 2^64 d_minor / d_major and 2^63 (d_major - 1) / d_major;
// their error stays below 2^-31 of a step, less than the 1 / (2 d_major)
// that keeps the exact fraction from the next whole number, so every carry
// comes at the step the error term would take. `at` is step k_lo's pixel.
template <class Fn>
inline void CarryLineLoop(uint8_t* px, ptrdiff_t at, ptrdiff_t major_step, ptrdiff_t minor_step,
                          int64_t k_lo, int64_t d_major, int64_t d_minor, int64_t count, Fn fn) {
  const auto dmaj = static_cast<uint64_t>(d_major);
  // c = ceil(2^64 / d_major) in one division: (2^64 - 1) / d_major rounds
  // down to c - 1 whether or not d_major divides 2^64. A = d_minor c and B
  // = 2^63 - floor((c - 1) / 2) are at most d_minor and 2 above the exact
  // values, so after 2^16 steps the fraction is less than 2^33 above its
  // exact value, far under the 2^64 / (2 d_major) >= 2^47 margin.
  const uint64_t c_less_one = ~uint64_t{0} / dmaj;
  const uint64_t a = static_cast<uint64_t>(d_minor) * (c_less_one + 1);
  uint64_t acc = static_cast<uint64_t>(k_lo) * a + ((uint64_t{1} << 63) - (c_less_one >> 1));
  const auto step = [&] {
    fn(px[at]);
    acc += a;
    at += major_step + (acc < a ? minor_step : 0);
  };
  int64_t n = count;
  for (; n >= 4; n -= 4) {  // four steps a turn: the loop test costs a quarter
    step();
    step();
    step();
    step();
  }
  for (; n > 0; --n) {
    step();
  }
}

// Sets `n` pixels (n >= 1) from `row` to `v`, a word or two at a time: the
// stores may overlap each other but never pass the run.
inline void FillRow(uint8_t* row, uint8_t v, int64_t n) {
  const uint64_t wide = 0x0101010101010101u * v;
  if (n >= 8) {
    uint8_t* const last = row + n - 8;
    for (; row < last; row += 8) {
      std::memcpy(row, &wide, 8);
    }
    std::memcpy(last, &wide, 8);
  } else if (n >= 4) {
    const auto four = static_cast<uint32_t>(wide);
    std::memcpy(row, &four, 4);
    std::memcpy(row + n - 4, &four, 4);
  } else {
    row[0] = v;
    row[n / 2] = v;
    row[n - 1] = v;
  }
}

// `length` steps along the major axis from `at`; returns the pixel after.
template <bool kXMajor, class Fn>
inline ptrdiff_t Run(uint8_t* px, ptrdiff_t at, ptrdiff_t major_step, int64_t length, Fn& fn) {
  if constexpr (kXMajor) {
    uint8_t* const row = px + (major_step > 0 ? at : at - (length - 1));
    if constexpr (std::is_same_v<Fn, SetPixel>) {
      FillRow(row, fn.colour, length);
    } else {
      for (int64_t i = 0; i < length; ++i) {
        fn(row[i]);
      }
    }
    return at + static_cast<ptrdiff_t>(length) * major_step;
  } else {
    for (int64_t i = 0; i < length; ++i) {
      fn(px[at]);
      at += major_step;
    }
    return at;
  }
}

// Run-slice: the steps of one minor offset form a run along the major axis,
// q or q + 1 long where q = d_major / d_minor, so a run is drawn in a tight
// loop of its own (a row of pixels, for a shallow line, that the compiler
// writes several at a time) and the error term moves once a run. The steps
// of minor offset t >= 1 start at s(t) = ceil((2 d_major t - d_major + 1) /
// (2 d_minor)), the step where j(k) of DrawLineWith reaches t; `j` is the
// minor offset of step k_lo, `at` its pixel. Needs d_minor > 0 and d_major
// < kFixedLimit (no product overflows).
template <bool kXMajor, class Fn>
inline void RunSliceLoop(uint8_t* px, ptrdiff_t at, ptrdiff_t major_step, ptrdiff_t minor_step,
                         int64_t k_lo, int64_t k_hi, int64_t j, int64_t d_major, int64_t d_minor,
                         Fn fn) {
  const int64_t two_minor = 2 * d_minor;
  const int64_t num = 2 * d_major * (j + 1) - d_major + 1;
  int64_t next = CeilDiv(num, two_minor);  // the first step of the next run
  int64_t rem = next * two_minor - num;    // 0 <= rem < 2 d_minor
  const int64_t q = d_major / d_minor;
  const int64_t r0 = 2 * d_major - q * two_minor;
  int64_t k = k_lo;
  while (true) {
    const int64_t end = std::min(next, k_hi + 1);
    at = Run<kXMajor>(px, at, major_step, end - k, fn);
    if (end > k_hi) {
      return;
    }
    at += minor_step;
    k = end;
    next += q;
    rem -= r0;
    if (rem < 0) {
      ++next;
      rem += two_minor;
    }
  }
}

// `kWide` bytes of `wide` (one byte eight times) at `to`.
template <int kWide>
inline void StoreBytes(uint8_t* to, uint64_t wide) {
  if constexpr (kWide == 16) {
    std::memcpy(to, &wide, 8);
    std::memcpy(to + 8, &wide, 8);
  } else {
    std::memcpy(to, &wide, kWide);  // the low bytes: the machine is little-endian
  }
}

// Run-slice for a shallow line set to one colour whose whole runs are
// kWide to 2 kWide steps long (d_major / d_minor from kWide to 2 kWide - 1):
// each whole run is two stores of kWide bytes, one from each end,
// overlapping in the middle, with no branch on its length. The run of row
// j + 1 + i starts at step next + floor(Z_i / 2^32), where next = s(j + 1)
// of RunSliceLoop and Z_i = Z_0 + i R, with Z_0 and R rounded up from 2^32
// rem / (2 d_minor) and 2^32 d_major / d_minor: after i runs Z_i is less
// than i + 1 above its exact value, under the 2^32 / (2 d_minor) >= 2^16
// (d_minor < 2^15 here) that keeps the exact value from the next whole
// number. The first and last
// runs, which the clip may cut, are filled by FillRow. `j` is the minor
// offset of step k_lo, `at` its pixel; kSign the major axis's direction.
template <int kWide, int kSign>
inline void PairRunLoop(uint8_t* px, ptrdiff_t at, ptrdiff_t minor_step, int64_t k_lo, int64_t k_hi,
                        int64_t j, int64_t d_major, int64_t d_minor, uint8_t colour) {
  const uint64_t wide = kEveryByte * colour;
  const int64_t two_minor = 2 * d_minor;
  const int64_t num = 2 * d_major * (j + 1) - d_major + two_minor;
  const int64_t next = num / two_minor;  // s(j + 1) = ceil((num - two_minor + 1) / two_minor)
  const int64_t first = std::min(next, k_hi + 1) - k_lo;
  FillRow(px + (kSign > 0 ? at : at - (first - 1)), colour, first);
  if (next > k_hi) {
    return;
  }
  const auto rem = static_cast<uint64_t>(num - next * two_minor);
  const auto dmin = static_cast<uint64_t>(d_minor);
  const uint64_t r = ((static_cast<uint64_t>(d_major) << 32) + dmin - 1) / dmin;
  uint64_t z = ((rem << 31) + dmin - 1) / dmin;
  // The minor offset of the last step, and the whole runs before its row.
  const int64_t j_last =
      k_hi == d_major ? d_minor : (two_minor * k_hi + d_major - 1) / (2 * d_major);
  int64_t whole = j_last - j - 1;
  // Row j + 1 + i, step k: at + kSign (k - k_lo) + (1 + i) minor_step.
  ptrdiff_t row =
      at + static_cast<ptrdiff_t>(kSign * (next - k_lo)) + minor_step + (kSign > 0 ? 0 : 1);
  ptrdiff_t u = 0;  // s(j + 1 + i) - next
  for (; whole > 0; --whole) {
    z += r;
    const auto u_next = static_cast<ptrdiff_t>(z >> 32);
    if constexpr (kSign > 0) {
      StoreBytes<kWide>(px + row + u, wide);
      StoreBytes<kWide>(px + row + u_next - kWide, wide);
    } else {
      StoreBytes<kWide>(px + row - u_next, wide);
      StoreBytes<kWide>(px + row - u - kWide, wide);
    }
    u = u_next;
    row += minor_step;
  }
  const int64_t last = k_hi + 1 - (next + u);
  FillRow(px + (kSign > 0 ? row + u : row - u - last), colour, last);
}

// PairRunLoop with the store width for the line's runs, which are q or q +
// 1 long with q = d_major / d_minor from 2 to 31.
inline void PairRunLoopOfWidth(uint8_t* px, ptrdiff_t at, int major_sign, ptrdiff_t minor_step,
                               int64_t k_lo, int64_t k_hi, int64_t j, int64_t d_major,
                               int64_t d_minor, uint8_t colour) {
  const auto loop = [&]<int kWide>() {
    if (major_sign > 0) {
      PairRunLoop<kWide, 1>(px, at, minor_step, k_lo, k_hi, j, d_major, d_minor, colour);
    } else {
      PairRunLoop<kWide, -1>(px, at, minor_step, k_lo, k_hi, j, d_major, d_minor, colour);
    }
  };
  if (d_major < 4 * d_minor) {
    loop.operator()<2>();
  } else if (d_major < 8 * d_minor) {
    loop.operator()<4>();
  } else if (d_major < 16 * d_minor) {
    loop.operator()<8>();
  } else {
    loop.operator()<16>();
  }
}

// Shallow lines whose runs are at least this long on average (d_major /
// d_minor) are drawn by RunSliceLoop (those that set a colour with runs of
// 2 to 32 steps by PairRunLoop); shorter ones step pixel by pixel, as steep
// lines do whatever their runs: a steep run is a column, a store a pixel
// either way, and stepping has no branch at a run's end.
inline constexpr int64_t kRunSliceFrom = 6;

}  // namespace detail

// The Bresenham line of TraceLine clipped to `clip` (and the canvas), with
// fn(uint8_t& pixel) applied to each pixel inside. Returns the pixel count.
template <class Fn>
uint64_t DrawLineWith(const Canvas& canvas, Rect clip, int x1, int y1, int x2, int y2, Fn fn) {
  clip = ClipToCanvas(clip, canvas);
  if (IsEmpty(clip) || canvas.pixels == nullptr) {
    return 0;
  }
  const int64_t dx = x2 >= x1 ? int64_t{x2} - x1 : int64_t{x1} - x2;
  const int64_t dy = y2 >= y1 ? int64_t{y2} - y1 : int64_t{y1} - y2;
  const detail::Axes a = detail::MakeAxes(clip, x1, y1, x2, y2, dx >= dy);
  if (a.d_major == 0) {
    if (x1 < clip.x1 || x1 > clip.x2 || y1 < clip.y1 || y1 > clip.y2) {
      return 0;
    }
    fn(canvas.pixels[detail::Offset(canvas, x1, y1)]);
    return 1;
  }
  // Steps whose major coordinate is inside.
  int64_t k_lo = 0;
  int64_t k_hi = 0;
  detail::OffsetRange(a.major0, a.major_sign, a.clip_major1, a.clip_major2, &k_lo, &k_hi);
  k_lo = std::max<int64_t>(k_lo, 0);
  k_hi = std::min(k_hi, a.d_major);
  // Minor offsets inside; step k has minor offset
  // j(k) = floor((2 d_minor k + d_major - 1) / (2 d_major)), non-decreasing.
  int64_t j_lo = 0;
  int64_t j_hi = 0;
  detail::OffsetRange(a.minor0, a.minor_sign, a.clip_minor1, a.clip_minor2, &j_lo, &j_hi);
  if (a.d_minor == 0) {
    if (j_lo > 0 || j_hi < 0) {
      return 0;
    }
  } else {
    // The first step whose offset reaches t.
    auto first_step = [&](int64_t t) -> int64_t {
      if (t <= 0) {
        return 0;
      }
      return detail::CeilDiv(2 * a.d_major * t - a.d_major + 1, 2 * a.d_minor);
    };
    k_lo = std::max(k_lo, first_step(j_lo));
    if (j_hi < a.d_minor) {  // else the line ends first
      k_hi = std::min(k_hi, first_step(j_hi + 1) - 1);
    }
  }
  if (k_lo > k_hi) {
    return 0;
  }
  const int64_t j = k_lo == 0 ? 0 : (2 * a.d_minor * k_lo + a.d_major - 1) / (2 * a.d_major);
  int64_t d = 2 * a.d_minor * (k_lo + 1) - a.d_major - 2 * a.d_major * j;
  const int64_t major = a.major0 + a.major_sign * k_lo;
  const int64_t minor = a.minor0 + a.minor_sign * j;
  ptrdiff_t at =
      a.x_major ? detail::Offset(canvas, major, minor) : detail::Offset(canvas, minor, major);
  const ptrdiff_t major_step = a.x_major ? a.major_sign : ptrdiff_t{a.major_sign} * canvas.pitch;
  const ptrdiff_t minor_step = a.x_major ? ptrdiff_t{a.minor_sign} * canvas.pitch : a.minor_sign;
  const int64_t two_major = 2 * a.d_major;
  const int64_t two_minor = 2 * a.d_minor;
  uint8_t* const px = canvas.pixels;
  const int64_t count = k_hi - k_lo + 1;
  if constexpr (std::is_same_v<Fn, SetPixel>) {
    if (a.x_major && a.d_minor != 0 && a.d_major < detail::kFixedLimit &&
        a.d_major >= 2 * a.d_minor && a.d_major < 32 * a.d_minor) {
      detail::PairRunLoopOfWidth(px, at, a.major_sign, minor_step, k_lo, k_hi, j, a.d_major,
                                 a.d_minor, fn.colour);
      return static_cast<uint64_t>(count);
    }
  }
  if (a.d_major < detail::kFixedLimit && a.d_minor == 0) {  // one run
    if (a.x_major) {
      detail::Run<true>(px, at, major_step, count, fn);
    } else {
      detail::Run<false>(px, at, major_step, count, fn);
    }
  } else if (a.d_major < detail::kFixedLimit && a.x_major &&
             a.d_major >= detail::kRunSliceFrom * a.d_minor) {
    detail::RunSliceLoop<true>(px, at, major_step, minor_step, k_lo, k_hi, j, a.d_major, a.d_minor,
                               fn);
  } else if (a.d_major < detail::kFixedLimit && a.d_minor < a.d_major) {
    detail::CarryLineLoop(px, at, major_step, minor_step, k_lo, a.d_major, a.d_minor, count, fn);
  } else if (a.d_major < detail::kFixedLimit) {
    detail::FixedLineLoop(px, at, major_step, minor_step, k_lo, a.d_major, a.d_minor, count, fn);
  } else {
    detail::LineLoop(px, at, major_step, minor_step, d, two_major, two_minor, count, fn);
  }
  return static_cast<uint64_t>(count);
}

// DrawLineWith with one of the raster operations and a colour.
uint64_t DrawLine(const Canvas& canvas, Rect clip, int x1, int y1, int x2, int y2, PixelOp op,
                  uint8_t colour);

// The Wu line of TraceWuLine clipped to `clip` (and the canvas). Returns the
// pixel count.
uint64_t DrawWuLine(const Canvas& canvas, Rect clip, int x1, int y1, int x2, int y2, uint8_t colour,
                    int bits);

}  // namespace gfx
