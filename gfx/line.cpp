/*
 * Draws plain lines with a chosen pixel operation and Wu lines, whose steps light two adjacent
 * pixels with complementary weights. Wu clipping is done by arithmetic before any step is drawn:
 * the visible steps are split into spans, and the inner loop then writes without bounds checks.
 */
#include "gfx/line.h"

namespace gfx {

uint64_t DrawLine(const Canvas& canvas, Rect clip, int x1, int y1, int x2, int y2, PixelOp op,
                  uint8_t colour) {
  switch (op) {
    case PixelOp::Set:
      return DrawLineWith(canvas, clip, x1, y1, x2, y2, SetPixel{colour});
    case PixelOp::Xor:
      return DrawLineWith(canvas, clip, x1, y1, x2, y2, [colour](uint8_t& p) { p ^= colour; });
    case PixelOp::And:
      return DrawLineWith(canvas, clip, x1, y1, x2, y2, [colour](uint8_t& p) { p &= colour; });
    case PixelOp::Or:
      return DrawLineWith(canvas, clip, x1, y1, x2, y2, [colour](uint8_t& p) { p |= colour; });
  }
  return 0;
}

namespace {

constexpr int64_t kOne = 65536;  // the accumulator's carry

// Draws Wu steps k_lo .. k_hi: the path pixel, its neighbour, or both.
template <bool kPath, bool kNeighbour>
uint64_t WuSteps(const Canvas& canvas, const detail::Axes& a, uint32_t adj, int64_t k_lo,
                 int64_t k_hi, uint8_t colour, int shift, unsigned mask) {
  if (k_lo > k_hi) {
    return 0;
  }
  // The product is 16.16 fixed point, so a clipped line starts with the state it would have
  // reached by stepping. With adj 19660 and k_lo 4 it is 78640: minor offset 1, accumulator 13104.
  const uint64_t start = static_cast<uint64_t>(k_lo) * adj;
  uint32_t acc = static_cast<uint32_t>(start & 0xFFFFu);
  const auto u = static_cast<int64_t>(start >> 16);
  const int64_t major = a.major0 + a.major_sign * k_lo;
  const int64_t minor = a.minor0 + a.minor_sign * u;
  // An index rather than a pointer, since the path pixel may lie off the canvas while only its
  // neighbour is drawn.
  ptrdiff_t at =
      a.x_major ? detail::Offset(canvas, major, minor) : detail::Offset(canvas, minor, major);
  const ptrdiff_t major_step = a.x_major ? a.major_sign : ptrdiff_t{a.major_sign} * canvas.pitch;
  const ptrdiff_t minor_step = a.x_major ? ptrdiff_t{a.minor_sign} * canvas.pitch : a.minor_sign;
  uint8_t* const px = canvas.pixels;
  for (int64_t k = k_lo; k <= k_hi; ++k) {
    // The top bits of the fraction: 13104 with 8 bits gives 51, and the neighbour gets 255 - 51 =
    // 204.
    const unsigned w = acc >> shift;
    if constexpr (kPath) {
      px[at] = static_cast<uint8_t>(colour + w);
    }
    if constexpr (kNeighbour) {
      px[at + minor_step] = static_cast<uint8_t>(colour + (w ^ mask));
    }
    acc += adj;
    // adj is below 65536, so a step carries at most once.
    if (acc >= kOne) {
      acc -= kOne;
      at += minor_step;
    }
    at += major_step;
  }
  const auto steps = static_cast<uint64_t>(k_hi - k_lo + 1);
  return (kPath && kNeighbour) ? 2 * steps : steps;
}

bool Inside(const Rect& r, int x, int y) {
  return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

}  // namespace

uint64_t DrawWuLine(const Canvas& canvas, Rect clip, int x0, int y0, int x1, int y1, uint8_t colour,
                    int bits) {
  // Starting from the top makes both orders of the end points give the same pixels.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t dx = x1 >= x0 ? int64_t{x1} - x0 : int64_t{x0} - x1;
  const int64_t dy = int64_t{y1} - y0;
  // These lines pass exactly through pixels and need no neighbour.
  if (dx == 0 || dy == 0 || dx == dy) {
    return DrawLine(canvas, clip, x0, y0, x1, y1, PixelOp::Set, colour);
  }
  clip = ClipToCanvas(clip, canvas);
  if (IsEmpty(clip) || canvas.pixels == nullptr) {
    return 0;
  }
  bits = std::clamp(bits, 0, 8);
  const int shift = 16 - bits;
  const unsigned mask = (1u << bits) - 1u;

  uint64_t drawn = 0;
  // The end points take the plain colour and are tested singly, as the steps below leave them out.
  for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
    if (Inside(clip, x, y)) {
      canvas.pixels[detail::Offset(canvas, x, y)] = colour;
      ++drawn;
    }
  }

  // The steps between the end points, 1 .. d_major - 1. Step k's path pixel
  // has minor offset u(k) = floor(k adj / 65536); its neighbour u(k) + 1.
  const detail::Axes a = detail::MakeAxes(clip, x0, y0, x1, y1, dx > dy);
  const auto adj = static_cast<uint32_t>((static_cast<uint64_t>(a.d_minor) << 16) / a.d_major);
  int64_t k_lo = 0;
  int64_t k_hi = 0;
  detail::OffsetRange(a.major0, a.major_sign, a.clip_major1, a.clip_major2, &k_lo, &k_hi);
  k_lo = std::max<int64_t>(k_lo, 1);
  k_hi = std::min(k_hi, a.d_major - 1);
  // A zero adj must stop here, as first_step divides by it.
  if (k_lo > k_hi || adj == 0) {
    return drawn;
  }
  int64_t u_lo = 0;
  int64_t u_hi = 0;
  detail::OffsetRange(a.minor0, a.minor_sign, a.clip_minor1, a.clip_minor2, &u_lo, &u_hi);
  // The first step whose offset reaches t, kept within k_lo .. k_hi + 1.
  auto first_step = [&](int64_t t) -> int64_t {
    // With adj 19660, offset 1 is first reached at step 4, the ceiling of 65536 / 19660.
    const int64_t k = t <= 0 ? 0 : detail::CeilDiv(t * kOne, adj);
    return std::clamp(k, k_lo, k_hi + 1);
  };
  // Offsets never decrease with k, so the spans are contiguous and may be empty. For visible
  // offsets 2 to 5, offset 1 draws the neighbour only, 2 to 4 both, and 5 the path only.
  const int64_t enter = first_step(u_lo - 1);  // neighbour comes inside
  const int64_t both = first_step(u_lo);       // path pixel comes inside
  const int64_t path_only = first_step(u_hi);  // neighbour goes outside
  const int64_t leave = first_step(u_hi + 1);  // path pixel goes outside
  drawn += WuSteps<false, true>(canvas, a, adj, enter, both - 1, colour, shift, mask);
  drawn += WuSteps<true, true>(canvas, a, adj, both, path_only - 1, colour, shift, mask);
  drawn += WuSteps<true, false>(canvas, a, adj, path_only, leave - 1, colour, shift, mask);
  return drawn;
}

}  // namespace gfx
