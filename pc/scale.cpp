// Fitting the emulated screen to an output: shapes, letterbox, window size,
// and a software scaler that samples exactly as the window's renderer does.
#include "pc/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pc/render.h"

namespace pc {
namespace {

struct FilterRow {
  ScaleFilter filter;
  std::string_view name;
};
constexpr std::array<FilterRow, 3> kFilters = {{
    {ScaleFilter::Sharp, "sharp"},
    {ScaleFilter::Nearest, "nearest"},
    {ScaleFilter::Smooth, "smooth"},
}};

struct AspectRow {
  Aspect aspect;
  std::string_view name;
};
constexpr std::array<AspectRow, 2> kAspects = {{
    {Aspect::FourThree, "4:3"},
    {Aspect::Square, "square"},
}};

// Callers test this before they divide by a width or height.
bool Empty(Size size) { return size.width <= 0 || size.height <= 0; }

// The shape as a ratio width : height.
void Ratio(Size mode, Aspect aspect, int64_t* across, int64_t* down) {
  if (aspect == Aspect::FourThree) {
    *across = 4;
    *down = 3;
  } else {
    *across = mode.width;
    *down = mode.height;
  }
}

// Rounds to the nearest integer, halves upwards, for a numerator of zero or more and a positive
// denominator: 1400 / 3 gives 2803 / 6 = 467.
int RoundedQuotient(int64_t numerator, int64_t denominator) {
  return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

// Where output pixel `o` of `count` samples a source axis of `length`
// pixels: the two source pixels and the weight of the second in 1/256.
struct Tap {
  int first;
  int second;
  int weight;
};

// Both `length` and `count` must be positive. One axis is worked out at a time, so ScaleFrame can
// reuse the result for every row or column.
std::vector<Tap> Taps(int length, int count, ScaleFilter filter) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  // Sharp: repeat each pixel `factor` times (an intermediate picture of
  // `length * factor`), then interpolate from that to the output.
  const int factor = filter == ScaleFilter::Sharp ? std::max(1, count / length) : 1;
  // With 320 pixels going to 800, the factor is 2 and the inner picture is 640 wide. Output pixel
  // 1 falls between inner pixels 0 and 1, both source pixel 0, and stays unblended; output pixel 2
  // falls midway between inner 1 and 2, so it mixes source pixels 0 and 1 with weight 128.
  const int inner = length * factor;
  for (int o = 0; o < count; ++o) {
    Tap& tap = taps[static_cast<size_t>(o)];
    if (filter == ScaleFilter::Nearest) {
      // Integer arithmetic on the centre of the output pixel: 2 pixels going to 4 give 0, 0, 1, 1,
      // and the last index stays below `length`.
      const int at = static_cast<int>((2 * static_cast<int64_t>(o) + 1) * length / (2 * count));
      tap = {at, at, 0};
      continue;
    }
    // The halves line up pixel centres rather than left edges, so `u` can be slightly negative at
    // the start and pass the last pixel at the end.
    const double u =
        (static_cast<double>(o) + 0.5) * static_cast<double>(inner) / count - 0.5;
    int first = static_cast<int>(std::floor(u));
    int weight = static_cast<int>(std::lround((u - first) * 256));
    if (first < 0) {
      first = 0;
      weight = 0;
    }
    // Rounding can lift a fraction such as 0.999 to a full 256, which is the next pixel with no
    // blending.
    if (weight >= 256) {
      ++first;
      weight = 0;
    }
    // This clamp follows the step above, which may have moved `first` past the end. At the far
    // edge both indices land on the last pixel.
    first = std::min(first, inner - 1);
    const int second = std::min(first + 1, inner - 1);
    tap = {first / factor, second / factor, weight};
    // A zero weight lets ScaleFrame copy the pixel instead of blending it with itself.
    if (tap.first == tap.second) {
      tap.weight = 0;
    }
  }
  return taps;
}

// Mixes `a` with `b` and `c` with `d` by `wx`, then the two results by `wy`. The weights multiply
// to 65536, so adding 1 << 15 before the shift rounds to nearest, and a channel cannot exceed 255
// and spill into its neighbour.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int wx, int wy) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int pa = static_cast<int>((a >> shift) & 0xFF);
    const int pb = static_cast<int>((b >> shift) & 0xFF);
    const int pc = static_cast<int>((c >> shift) & 0xFF);
    const int pd = static_cast<int>((d >> shift) & 0xFF);
    const int top = pa * (256 - wx) + pb * wx;
    const int bottom = pc * (256 - wx) + pd * wx;
    const int value = (top * (256 - wy) + bottom * wy + (1 << 15)) >> 16;
    out |= static_cast<uint32_t>(value) << shift;
  }
  return out;
}

}  // namespace

std::optional<ScaleFilter> ParseScaleFilter(std::string_view text) {
  for (const FilterRow& row : kFilters) {
    if (row.name == text) {
      return row.filter;
    }
  }
  return std::nullopt;
}

std::optional<Aspect> ParseAspect(std::string_view text) {
  for (const AspectRow& row : kAspects) {
    if (row.name == text) {
      return row.aspect;
    }
  }
  return std::nullopt;
}

std::string_view ScaleFilterName(ScaleFilter filter) {
  for (const FilterRow& row : kFilters) {
    if (row.filter == filter) {
      return row.name;
    }
  }
  return "sharp";
}

std::string_view AspectName(Aspect aspect) {
  for (const AspectRow& row : kAspects) {
    if (row.aspect == aspect) {
      return row.name;
    }
  }
  return "4:3";
}

Size DisplayShape(Size mode, Aspect aspect) {
  if (Empty(mode) || aspect == Aspect::Square) {
    return mode;
  }
  const int64_t w = mode.width;
  const int64_t h = mode.height;
  // Only one dimension grows, so no mode pixels are lost: 640 x 350 becomes 640 x 480, while 1280
  // x 1024, narrower than 4:3, becomes 1365 x 1024.
  if (w * 3 >= h * 4) {
    return {mode.width, RoundedQuotient(w * 3, 4)};
  }
  return {RoundedQuotient(h * 4, 3), mode.height};
}

Rect Letterbox(Size mode, Aspect aspect, Size output) {
  if (Empty(mode) || Empty(output)) {
    return {};
  }
  int64_t across = 0;
  int64_t down = 0;
  Ratio(mode, aspect, &across, &down);
  Rect rect{0, 0, output.width, output.height};
  // Cross-multiplying compares the ratios without fractions. For 4:3 in 1920 x 1080, 5760 exceeds
  // 4320, so the width becomes 1440 with bars of 240 on either side.
  if (static_cast<int64_t>(output.width) * down > static_cast<int64_t>(output.height) * across) {
    rect.width = std::max(1, RoundedQuotient(int64_t{output.height} * across, down));
    rect.x = (output.width - rect.width) / 2;
  } else {
    // At least one pixel is kept, since a very thin output could round to zero.
    rect.height = std::max(1, RoundedQuotient(int64_t{output.width} * down, across));
    rect.y = (output.height - rect.height) / 2;
  }
  return rect;
}

Size FirstWindowSize(Size mode, Aspect aspect, Size desktop) {
  const Size shape = DisplayShape(mode, aspect);
  if (Empty(shape)) {
    return {};
  }
  if (Empty(desktop)) {
    return shape;
  }
  // The largest whole multiple that fits both ways: a 640 x 480 shape on 1920 x 1080 gives min(3,
  // 2) = 2, so 1280 x 960.
  const int factor = std::min(desktop.width / shape.width, desktop.height / shape.height);
  if (factor >= 1) {
    return {shape.width * factor, shape.height * factor};
  }
  // The shape is larger than the desktop, so it is shrunk to fit with its proportions kept.
  const Rect fit = Letterbox(mode, aspect, desktop);
  return {fit.width, fit.height};
}

// The axes are independent, and each quotient matches the factor Taps uses for the sharp filter.
Size SharpFactor(Size mode, Size area) {
  if (Empty(mode)) {
    return {1, 1};
  }
  return {std::max(1, area.width / mode.width), std::max(1, area.height / mode.height)};
}

// `result` must not be the same frame as `source`, because it is resized and cleared before the
// source is read.
void ScaleFrame(const Frame& source, Size output, ScaleFilter filter, Frame* result) {
  result->width = std::max(0, output.width);
  result->height = std::max(0, output.height);
  result->pixels.assign(static_cast<size_t>(result->width) * static_cast<size_t>(result->height), 0);
  // A source that is empty or has too few pixels leaves the result black at the requested size.
  if (source.width <= 0 || source.height <= 0 || result->pixels.empty() ||
      source.pixels.size() < static_cast<size_t>(source.width) * static_cast<size_t>(source.height)) {
    return;
  }
  const std::vector<Tap> across = Taps(source.width, result->width, filter);
  const std::vector<Tap> down = Taps(source.height, result->height, filter);
  const auto at = [&source](int x, int y) {
    return source.pixels[static_cast<size_t>(y) * static_cast<size_t>(source.width) +
                         static_cast<size_t>(x)];
  };
  uint32_t* out = result->pixels.data();
  for (const Tap& row : down) {
    for (const Tap& column : across) {
      if (row.weight == 0 && column.weight == 0) {
        *out++ = at(column.first, row.first);
        continue;
      }
      *out++ = Blend(at(column.first, row.first), at(column.second, row.first),
                     at(column.first, row.second), at(column.second, row.second), column.weight,
                     row.weight);
    }
  }
}

}  // namespace pc
