// Fitting the emulated screen to an output: shapes, letterbox, window size,
// and a software scaler that samples exactly as the window's renderer does.
#include "screen/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "screen/render.h"

namespace screen {
namespace {

// A size counts as empty when either side is zero or negative. Letterbox, FirstWindowSize and
// SharpFactor rely on this test before they divide by a side.
bool Empty(Size size) {
  return size.width <= 0 || size.height <= 0;
}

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

// Rounds to nearest in integers, halves going up: 4096 / 3 becomes (8192 + 3) / 6 = 1365. It needs
// a numerator of zero or more and a positive denominator, because C++ division truncates towards
// zero.
int RoundedQuotient(int64_t numerator, int64_t denominator) {
  return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

// Mixes four pixels, a and b from the upper row and c and d from the lower, where wx and wy are
// the shares of the right and lower ones in 1/256. Each pass multiplies by 256, so the shift by 16
// undoes both and 1 << 15 rounds to nearest. The largest sum, 255 * 65536 + 32768, fits an int and
// comes back as 255, so no channel spills into the next.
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

Size DisplayShape(Size mode, Aspect aspect) {
  if (Empty(mode) || aspect == Aspect::Square) {
    return mode;
  }
  const int64_t w = mode.width;
  const int64_t h = mode.height;
  // Compares w / h with 4 / 3 by cross-multiplying, so no rounding can tip the choice. One side is
  // kept and the other grows: 320 x 200 gives 960 >= 800, so the height becomes 960 / 4 = 240.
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
  // An output wider than the shape gets bars left and right, otherwise above and below. For 4:3 in
  // 1920 x 1080, 5760 > 4320, so the width is 4320 / 3 = 1440 and x is 240. The rounded side
  // cannot exceed the output, and max keeps one pixel of a very thin shape.
  if (static_cast<int64_t>(output.width) * down > static_cast<int64_t>(output.height) * across) {
    rect.width = std::max(1, RoundedQuotient(int64_t{output.height} * across, down));
    rect.x = (output.width - rect.width) / 2;
  } else {
    rect.height = std::max(1, RoundedQuotient(int64_t{output.width} * down, across));
    rect.y = (output.height - rect.height) / 2;
  }
  return rect;
}

Size FirstWindowSize(Size mode, Aspect aspect, Size desktop) {
  const Size unit = aspect == Aspect::FourThree ? kMonitorUnit : mode;
  if (Empty(unit)) {
    return {};
  }
  if (Empty(desktop)) {
    return unit;
  }
  // The factor is 0 when the desktop is smaller than one unit, so the test below must reject it
  // before the empty `whole` is returned. A 1920 x 1040 desktop gives min(3, 2) = 2 and a window
  // of 1280 x 960, which is tall enough.
  const int factor = std::min(desktop.width / unit.width, desktop.height / unit.height);
  const Size whole{unit.width * factor, unit.height * factor};
  if (factor >= 1 && int64_t{whole.height} * 3 >= int64_t{desktop.height} * 2) {
    return whole;
  }
  // With 1366 x 768 the factor is 1, and 480 * 3 = 1440 is less than 768 * 2 = 1536, so the window
  // becomes the fitted 1024 x 768. Only the size is used; the centring offset is dropped.
  const Rect fit = Letterbox(unit, aspect, desktop);
  return {fit.width, fit.height};
}

Size SharpFactor(Size mode, Size area) {
  if (Empty(mode)) {
    return {1, 1};
  }
  // The division drops the fraction and the axes are independent: 320 x 200 in 1440 x 1080 gives 4
  // across and 5 down.
  return {std::max(1, area.width / mode.width), std::max(1, area.height / mode.height)};
}

std::vector<Scaler::Tap> Scaler::Taps(int length, int count, ScaleFilter filter) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(count, 0)));
  if (length <= 0) {
    return taps;
  }
  // Sharp: inside each screen pixel the colour is held, and only where
  // one screen pixel meets the next does the output blend them, in the one
  // output pixel whose centre lies within a quarter of a pixel of the
  // boundary: at a whole-number scale nothing blends at all, and when
  // enlarging by 1.5 or more every screen pixel keeps at least one output
  // pixel of its own colour (a stroke of a glyph one pixel wide stays one
  // colour, with at most one blended pixel at each edge). Shrinking blends
  // across a whole output pixel.
  const double scale = static_cast<double>(count) / length;
  const double zone = scale >= 1 ? 0.5 : 1.0;  // output pixels of blending about a boundary
  // Half the width, in screen pixels, of the part around a pixel's centre that keeps a pure
  // colour. At scale 1.5 it is 0.5 - 0.25 / 1.5 = 0.333; below scale 1 the formula goes negative
  // and is held at 0.
  const double held = std::max(0.0, 0.5 - 0.5 * zone / scale);
  for (int o = 0; o < count; ++o) {
    Tap& tap = taps[static_cast<size_t>(o)];
    // The centre of output pixel `o` on the source axis. When both lengths are equal this is
    // exactly o + 0.5, so each filter gives weight 0 and the picture passes unchanged.
    const double t = (static_cast<double>(o) + 0.5) * length / count;  // in screen pixels
    if (filter == ScaleFilter::Nearest) {
      const int at = std::min(static_cast<int>(t), length - 1);
      tap = {at, at, 0};
      continue;
    }
    double u = t - 0.5;  // between the centres of two screen pixels
    if (filter == ScaleFilter::Sharp) {
      const double cell = std::floor(t);
      const double from_centre = t - cell - 0.5;
      // Inside the held part the clamp cancels the offset and u is the pixel's own index. Beyond
      // it, when enlarging, u climbs to half way at the boundary, where it meets the neighbour's
      // ramp. Two pixels drawn as three have t = 0.333, 1.0 and 1.667, hence u = 0, 0.5 and 1: the
      // first colour, an even blend, the second colour.
      u = cell + (from_centre - std::clamp(from_centre, -held, held)) * scale / zone;
    }
    int first = static_cast<int>(std::floor(u));
    int weight = static_cast<int>(std::lround((u - first) * 256));
    // Left of the first pixel's centre there is no neighbour to blend with, so the edge colour is
    // held.
    if (first < 0) {
      first = 0;
      weight = 0;
    }
    // Rounding can lift a fraction just under 1 to 256, which is the next pixel at full strength.
    // Carrying it over keeps weights within 0 to 255.
    if (weight >= 256) {
      ++first;
      weight = 0;
    }
    first = std::min(first, length - 1);
    const int second = std::min(first + 1, length - 1);
    tap = {first, second, first == second ? 0 : weight};
    // A weight of 0 must go with second == first. Spans then records no reader that contributes
    // nothing, and taps that sample alike compare equal, which the row copying in Draw depends on.
    if (tap.weight == 0) {
      tap.second = tap.first;
    }
  }
  return taps;
}

void Scaler::Spans(const std::vector<Tap>& taps, int length, std::vector<int>* first,
                   std::vector<int>* last) {
  // A source pixel that no output reads keeps the maximum as first and -1 as last, values that are
  // neutral in the min and max of OutputOf. Nearest from 4 to 2 samples at t = 1 and 3, so pixels
  // 0 and 2 stay unread.
  first->assign(static_cast<size_t>(std::max(length, 0)), std::numeric_limits<int>::max());
  last->assign(static_cast<size_t>(std::max(length, 0)), -1);
  for (int o = 0; o < static_cast<int>(taps.size()); ++o) {
    for (int s : {taps[static_cast<size_t>(o)].first, taps[static_cast<size_t>(o)].second}) {
      (*first)[static_cast<size_t>(s)] = std::min((*first)[static_cast<size_t>(s)], o);
      (*last)[static_cast<size_t>(s)] = std::max((*last)[static_cast<size_t>(s)], o);
    }
  }
}

void Scaler::Configure(Size source, Size output, ScaleFilter filter) {
  // The tables depend on these three values alone, so a host may call this before each draw at
  // little cost. The check for empty taps makes a new scaler build its tables.
  if (source == source_ && output == output_ && filter == filter_ && !across_.empty()) {
    return;
  }
  source_ = Empty(source) ? Size{} : source;
  // An empty source empties the output too. Otherwise Taps would return default taps that point at
  // pixel 0 of an axis without pixels, and Spans would index past its tables.
  output_ = Empty(output) || Empty(source) ? Size{} : output;
  filter_ = filter;
  across_ = Taps(source_.width, output_.width, filter);
  down_ = Taps(source_.height, output_.height, filter);
  Spans(across_, source_.width, &first_column_, &last_column_);
  Spans(down_, source_.height, &first_row_, &last_row_);
}

Rect Scaler::OutputOf(Rect changed) const {
  const int left = std::max(changed.x, 0);
  const int top = std::max(changed.y, 0);
  // `right` and `bottom` are inclusive, hence the - 1, while Rect carries a width and height; the
  // return adds the 1 back.
  const int right = std::min(changed.x + changed.width, source_.width) - 1;
  const int bottom = std::min(changed.y + changed.height, source_.height) - 1;
  if (left > right || top > bottom || Empty(output_)) {
    return {};
  }
  int x0 = std::numeric_limits<int>::max();
  int x1 = -1;
  for (int s = left; s <= right; ++s) {
    x0 = std::min(x0, first_column_[static_cast<size_t>(s)]);
    x1 = std::max(x1, last_column_[static_cast<size_t>(s)]);
  }
  // Rows are monotonic: the first and last source rows that are drawn at
  // all bound the span (a shrunk picture may skip the changed part's edges).
  int y0 = std::numeric_limits<int>::max();
  int y1 = -1;
  for (int s = top; s <= bottom && y0 == std::numeric_limits<int>::max(); ++s) {
    y0 = first_row_[static_cast<size_t>(s)];
  }
  for (int s = bottom; s >= top && y1 < 0; --s) {
    y1 = last_row_[static_cast<size_t>(s)];
  }
  if (x1 < 0 || y1 < 0) {
    return {};  // a shrunk picture may skip a source pixel altogether
  }
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void Scaler::Draw(const Frame& source, Rect region, uint32_t* dest, int pitch) const {
  // A frame of another size would be read through taps built for the configured one, so nothing is
  // drawn until Configure has been called with the new size.
  if (source.width != source_.width || source.height != source_.height ||
      source.pixels.size() <
          static_cast<size_t>(source.width) * static_cast<size_t>(source.height)) {
    return;
  }
  const int left = std::max(region.x, 0);
  const int top = std::max(region.y, 0);
  const int right = std::min(region.x + region.width, output_.width);
  const int bottom = std::min(region.y + region.height, output_.height);
  const auto at = [&source](int x, int y) {
    return source.pixels[static_cast<size_t>(y) * static_cast<size_t>(source.width) +
                         static_cast<size_t>(x)];
  };
  for (int y = top; y < bottom; ++y) {
    // `dest` is the corner of the whole output, not of the region, so x and y index it directly
    // and a partial redraw lands in place.
    uint32_t* out = dest + static_cast<ptrdiff_t>(y) * pitch;
    const Tap& row = down_[static_cast<size_t>(y)];
    // Repeated rows (every row but the blended ones, in sharp and nearest)
    // are copies of the one above.
    if (y > top && down_[static_cast<size_t>(y - 1)] == row) {
      std::copy(out - pitch + left, out - pitch + right, out + left);
      continue;
    }
    if (row.weight == 0 && source_.width == output_.width) {
      // One to one across (no filter blends then): the row as it is.
      const auto from = source.pixels.begin() + static_cast<ptrdiff_t>(row.first) * source.width;
      std::copy(from + left, from + right, out + left);
      continue;
    }
    for (int x = left; x < right; ++x) {
      const Tap& column = across_[static_cast<size_t>(x)];
      // Both weights must be 0 to skip the blend. With only one of them 0, that axis has second ==
      // first, so Blend mixes along the other axis alone.
      if (row.weight == 0 && column.weight == 0) {
        out[x] = at(column.first, row.first);
      } else {
        out[x] = Blend(at(column.first, row.first), at(column.second, row.first),
                       at(column.first, row.second), at(column.second, row.second), column.weight,
                       row.weight);
      }
    }
  }
}

void Scaler::DrawIndexed(const uint8_t* source, int source_pitch, Rect region, uint8_t* dest,
                         int pitch) const {
  if (source == nullptr || source_pitch < source_.width) {
    return;
  }
  const int left = std::max(region.x, 0);
  const int top = std::max(region.y, 0);
  const int right = std::min(region.x + region.width, output_.width);
  const int bottom = std::min(region.y + region.height, output_.height);
  // A tie at 128 goes to the second pixel: of two pixels drawn sharp as three, the middle one
  // takes the second index.
  const auto heavier = [](const Tap& tap) { return tap.weight >= 128 ? tap.second : tap.first; };
  int last_row = -1;
  for (int y = top; y < bottom; ++y) {
    const int row = heavier(down_[static_cast<size_t>(y)]);
    uint8_t* out = dest + static_cast<ptrdiff_t>(y) * pitch;
    // Compares the chosen source rows, not the taps, since taps of different weight can settle on
    // the same row. Starting from -1 makes the first row of the region be drawn from the source.
    if (row == last_row) {
      // A repeated row is a copy of the one above.
      std::copy(out - pitch + left, out - pitch + right, out + left);
      continue;
    }
    last_row = row;
    const uint8_t* from = source + static_cast<ptrdiff_t>(row) * source_pitch;
    if (source_.width == output_.width) {
      std::copy(from + left, from + right, out + left);  // one to one across
      continue;
    }
    for (int x = left; x < right; ++x) {
      out[x] = from[heavier(across_[static_cast<size_t>(x)])];
    }
  }
}

void ScaleFrame(const Frame& source, Size output, ScaleFilter filter, Frame* result) {
  result->width = std::max(0, output.width);
  result->height = std::max(0, output.height);
  // The result gets its size and black pixels before the source is checked, so an unusable source
  // leaves a black picture. `result` must be a different frame from `source`, whose pixels would
  // be cleared here before they are read.
  result->pixels.assign(static_cast<size_t>(result->width) * static_cast<size_t>(result->height),
                        0);
  if (source.width <= 0 || source.height <= 0 || result->pixels.empty() ||
      source.pixels.size() <
          static_cast<size_t>(source.width) * static_cast<size_t>(source.height)) {
    return;
  }
  Scaler scaler;
  scaler.Configure({source.width, source.height}, output, filter);
  scaler.Draw(source, {0, 0, result->width, result->height}, result->pixels.data(), result->width);
}

void AverageFrame(const Frame& source, Size output, Frame* result) {
  result->width = std::max(0, output.width);
  result->height = std::max(0, output.height);
  result->pixels.assign(static_cast<size_t>(result->width) * static_cast<size_t>(result->height),
                        0);
  if (source.width <= 0 || source.height <= 0 || result->pixels.empty() ||
      source.pixels.size() <
          static_cast<size_t>(source.width) * static_cast<size_t>(source.height)) {
    return;
  }
  // The source pixels [first, end) of each output column and row.
  const auto spans = [](int length, int count) {
    std::vector<std::pair<int, int>> span(static_cast<size_t>(count));
    for (int o = 0; o < count; ++o) {
      // Each span ends where the next begins, so a reduction counts each source pixel once: 5
      // pixels to 2 gives [0, 2) and [2, 5). When enlarging, the end may equal the start, and
      // first + 1 keeps one pixel: 2 to 4 reads pixels 0, 0, 1, 1.
      const int first = static_cast<int>(int64_t{o} * length / count);
      span[static_cast<size_t>(o)] = {
          first, std::max(first + 1, static_cast<int>(int64_t{o + 1} * length / count))};
    }
    return span;
  };
  const std::vector<std::pair<int, int>> columns = spans(source.width, result->width);
  const std::vector<std::pair<int, int>> rows = spans(source.height, result->height);
  for (int y = 0; y < result->height; ++y) {
    const auto [y0, y1] = rows[static_cast<size_t>(y)];
    for (int x = 0; x < result->width; ++x) {
      const auto [x0, x1] = columns[static_cast<size_t>(x)];
      uint64_t r = 0;
      uint64_t g = 0;
      uint64_t b = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const uint32_t* row = source.pixels.data() + static_cast<size_t>(sy) * source.width;
        for (int sx = x0; sx < x1; ++sx) {
          r += (row[sx] >> 16) & 0xFF;
          g += (row[sx] >> 8) & 0xFF;
          b += row[sx] & 0xFF;
        }
      }
      // At least 1, because no span is empty, so the divisions below are defined. Adding n / 2
      // rounds each channel's mean to nearest.
      const uint64_t n = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
      result->pixels[static_cast<size_t>(y) * static_cast<size_t>(result->width) +
                     static_cast<size_t>(x)] = static_cast<uint32_t>((r + n / 2) / n) << 16 |
                                               static_cast<uint32_t>((g + n / 2) / n) << 8 |
                                               static_cast<uint32_t>((b + n / 2) / n);
    }
  }
}

}  // namespace screen
