/*
 * Checks the line drawers of gfx in two ways: against short pixel lists written out by hand, and
 * against the tracing functions, which report the pixels of a line with no clipping. For the
 * second, the test crops the traced pixels itself and compares whole buffers, row margins
 * included, along with the pixel count the drawer returns. The random generators have fixed seeds,
 * so a failing line comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "gfx/line.h"

namespace {

using Pixels = std::map<std::pair<int, int>, int>;  // (x, y) -> value

// A small frame buffer whose rows are wider than the picture, so a pitch
// mistake lands in the margin and shows.
struct TestCanvas {
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;
  // Bytes 64 to 79 of a row are the margin, which no correct drawing touches.
  static constexpr int kPitch = 80;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kPitch * kHeight, 0);
  // The returned canvas points into `bytes`, so the vector must not be resized or outlived while
  // one is in use.
  gfx::Canvas canvas() { return gfx::Canvas{bytes.data(), kWidth, kHeight, kPitch}; }
  // Scans the full pitch, so a stray margin pixel appears with x of 64 or more. Zero means
  // untouched, so a pixel drawn in colour 0 is not reported.
  Pixels Drawn() const {
    Pixels out;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kPitch; ++x) {
        if (bytes[y * kPitch + x] != 0) {
          out[{x, y}] = bytes[y * kPitch + x];
        }
      }
    }
    return out;
  }
};

// Counts visits instead of marking pixels: one that is traced twice gets the value 2 and makes the
// comparison fail.
Pixels Traced(int x1, int y1, int x2, int y2) {
  Pixels out;
  gfx::TraceLine(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
    out[{static_cast<int>(x), static_cast<int>(y)}] += 1;
  });
  return out;
}

// For 0,0 to 5,2 the true height grows by 0.4 a column: 0.4 rounds to row 0, 0.8 and 1.2 to row 1,
// 1.6 to row 2. A line includes both its end points, so equal end points give one pixel, and the
// returned count must match the list.
TEST(BresenhamLine, DrawsTheStatedPixels) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> pixels;
  };
  const std::vector<Case> cases = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      // A tie at x = 2 keeps the row, so the two directions differ there.
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {1, 0, 2, 3, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
      {3, 5, 3, 2, {{3, 5}, {3, 4}, {3, 3}, {3, 2}}},
      {2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {7, 7, 7, 7, {{7, 7}}},
  };
  for (const Case& c : cases) {
    TestCanvas t;
    const uint64_t n = gfx::DrawLine(t.canvas(), gfx::WholeCanvas(t.canvas()), c.x1, c.y1, c.x2,
                                     c.y2, gfx::PixelOp::Set, 9);
    Pixels expected;
    for (const auto& p : c.pixels) {
      expected[p] = 9;
    }
    EXPECT_EQ(t.Drawn(), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(n, c.pixels.size());
  }
}

// Ties are settled relative to the starting point, so flipping both ends keeps the shape, while
// swapping start and end may not. The test therefore mirrors the coordinates but leaves the
// direction of drawing alone.
TEST(BresenhamLine, MirroredEndPointsGiveTheMirroredLine) {
  // The pattern's four images rely on this.
  std::mt19937 rng(7);
  // With coordinates from 0 to 200, the mirror image 200 - x stays in the same range.
  std::uniform_int_distribution<int> coord(0, 200);
  for (int i = 0; i < 2000; ++i) {
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const Pixels line = Traced(x1, y1, x2, y2);
    Pixels mirrored;
    for (const auto& [p, n] : line) {
      mirrored[{200 - p.first, p.second}] = n;
    }
    ASSERT_EQ(Traced(200 - x1, y1, 200 - x2, y2), mirrored);
    Pixels reflected;
    for (const auto& [p, n] : line) {
      reflected[{200 - p.first, 200 - p.second}] = n;
    }
    ASSERT_EQ(Traced(200 - x1, 200 - y1, 200 - x2, 200 - y2), reflected);
  }
}

// On 0x5A with colour 0x0F the results are 0x0F for Set, 0x55 for Xor, 0x0A for And and 0x5F for
// Or.
TEST(BresenhamLine, RasterOperationsCombineWithThePixel) {
  const std::vector<std::pair<gfx::PixelOp, uint8_t>> cases = {{gfx::PixelOp::Set, 0x0F},
                                                               {gfx::PixelOp::Xor, 0x5A ^ 0x0F},
                                                               {gfx::PixelOp::And, 0x5A & 0x0F},
                                                               {gfx::PixelOp::Or, 0x5A | 0x0F}};
  for (const auto& [op, result] : cases) {
    TestCanvas t;
    std::fill(t.bytes.begin(), t.bytes.end(), uint8_t{0x5A});
    gfx::DrawLine(t.canvas(), gfx::WholeCanvas(t.canvas()), 0, 3, 9, 3, op, 0x0F);
    EXPECT_EQ(t.bytes[3 * TestCanvas::kPitch + 4], result);
    // The line ends at x = 9, so the pixel at 10 must keep the background.
    EXPECT_EQ(t.bytes[3 * TestCanvas::kPitch + 10], 0x5A);
  }
}

// Clip rectangles include their corners. The first line spans the clip's rows but stops at x = 9,
// one column short; the second starts at y = 21, one row below. The third clip has x1 greater than
// x2, which makes it empty, so a line running across it must still draw nothing.
TEST(BresenhamLine, LineWhollyOutsideTouchesNothing) {
  TestCanvas t;
  const gfx::Rect clip{10, 10, 20, 20};
  EXPECT_EQ(gfx::DrawLine(t.canvas(), clip, 0, 0, 9, 30, gfx::PixelOp::Set, 1), 0u);
  EXPECT_EQ(gfx::DrawLine(t.canvas(), clip, -500, 21, 900, 40, gfx::PixelOp::Set, 1), 0u);
  EXPECT_EQ(gfx::DrawLine(t.canvas(), gfx::Rect{5, 5, 4, 9}, 0, 0, 60, 40, gfx::PixelOp::Set, 1),
            0u);
  EXPECT_TRUE(t.Drawn().empty());
}

// With 3 bits there are 8 shades. At x = 1 the weight is 2, so the pixel on the line is 10 + 2 =
// 12 and its neighbour 10 + (2 ^ 7) = 15. The end points take the plain colour, as do horizontal,
// vertical and diagonal lines, which have no neighbours.
TEST(WuLine, DrawsTheStatedShades) {
  struct Case {
    int x1, y1, x2, y2;
    uint8_t colour;
    Pixels pixels;
  };
  const std::vector<Case> cases = {
      // adj = 16384: w = 2, 4, 6; neighbours get w ^ 7.
      {0,
       0,
       4,
       1,
       10,
       {{{0, 0}, 10},
        {{1, 0}, 12},
        {{1, 1}, 15},
        {{2, 0}, 14},
        {{2, 1}, 13},
        {{3, 0}, 16},
        {{3, 1}, 11},
        {{4, 1}, 10}}},
      // Drawn from the upper end: the same line given the other way round.
      {4,
       1,
       0,
       0,
       10,
       {{{0, 0}, 10},
        {{1, 0}, 12},
        {{1, 1}, 15},
        {{2, 0}, 14},
        {{2, 1}, 13},
        {{3, 0}, 16},
        {{3, 1}, 11},
        {{4, 1}, 10}}},
      // Steep, leaning left: neighbours to the left.
      {5,
       0,
       4,
       4,
       10,
       {{{5, 0}, 10},
        {{5, 1}, 12},
        {{4, 1}, 15},
        {{5, 2}, 14},
        {{4, 2}, 13},
        {{5, 3}, 16},
        {{4, 3}, 11},
        {{4, 4}, 10}}},
      // Shade indexes wrap past 255.
      {0,
       0,
       4,
       1,
       250,
       {{{0, 0}, 250},
        {{1, 0}, 252},
        {{1, 1}, 255},
        {{2, 0}, 254},
        {{2, 1}, 253},
        {{3, 0}, 0},
        {{3, 1}, 251},
        {{4, 1}, 250}}},
      {1, 3, 5, 3, 10, {{{1, 3}, 10}, {{2, 3}, 10}, {{3, 3}, 10}, {{4, 3}, 10}, {{5, 3}, 10}}},
      {2, 4, 2, 1, 10, {{{2, 1}, 10}, {{2, 2}, 10}, {{2, 3}, 10}, {{2, 4}, 10}}},
      {3, 3, 0, 6, 10, {{{3, 3}, 10}, {{2, 4}, 10}, {{1, 5}, 10}, {{0, 6}, 10}}},
  };
  for (const Case& c : cases) {
    TestCanvas t;
    const uint64_t n = gfx::DrawWuLine(t.canvas(), gfx::WholeCanvas(t.canvas()), c.x1, c.y1, c.x2,
                                       c.y2, c.colour, 3);
    Pixels expected = c.pixels;
    // Shade 250 + 6 wraps to 0, which Drawn() cannot tell from an untouched byte, so it is dropped
    // from the expected picture. The count below still uses the full list, because that pixel was
    // written.
    std::erase_if(expected, [](const auto& p) { return p.second == 0; });
    EXPECT_EQ(t.Drawn(), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(n, c.pixels.size());
  }
}

// Random lines, many far outside, against the reference line plotted pixel
// by pixel and cropped to the clip rectangle. The canvas counts touches, so
// a pixel drawn twice or missed shows as well as a wrong one.
class ClippedAgainstReference : public ::testing::Test {
 protected:
  std::mt19937 rng{20240611};

  struct Line {
    int x1, y1, x2, y2;
    gfx::Rect clip;
  };

  // Mixes three kinds of line: about 3 in 1000 very long, a tenth of the rest with ends up to 5000
  // outside the canvas, and the others within 90 of it. The clip of the shorter kinds is a random
  // rectangle nine times in ten.
  Line RandomLine() {
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> rare(0, 999);
    if (rare(rng) < 3) {
      // Beyond 65536 steps, through the canvas.
      std::uniform_int_distribution<int> far(-100000, 100000);
      std::uniform_int_distribution<int> cx(0, TestCanvas::kWidth - 1);
      std::uniform_int_distribution<int> cy(0, TestCanvas::kHeight - 1);
      // The line is built around a canvas point at `t` percent of its length. With px = 10, dx =
      // 100000 and t = 30 it runs from -29990 to 70010, so it is long and still passes the canvas.
      // The products stay below ten million and fit an int.
      const int px = cx(rng), py = cy(rng), dx = far(rng), dy = far(rng);
      std::uniform_int_distribution<int> part(1, 99);
      const int t = part(rng);
      return Line{px - dx * t / 100, py - dy * t / 100, px + dx * (100 - t) / 100,
                  py + dy * (100 - t) / 100,
                  gfx::WholeCanvas(gfx::Canvas{nullptr, TestCanvas::kWidth, TestCanvas::kHeight,
                                               TestCanvas::kPitch})};
    }
    // Mostly short lines, some long ones.
    const int spread = pick(rng) == 0 ? 5000 : 90;
    std::uniform_int_distribution<int> x(-spread, TestCanvas::kWidth + spread);
    std::uniform_int_distribution<int> y(-spread, TestCanvas::kHeight + spread);
    // Braces evaluate their elements from left to right, so the random numbers land in a fixed
    // order; a call's arguments would give no such promise.
    Line line{x(rng), y(rng), x(rng), y(rng), {}};
    if (pick(rng) == 0) {
      line.clip = gfx::Rect{-5, -5, 500, 500};  // beyond the canvas: cut to it
    } else {
      std::uniform_int_distribution<int> cx(0, TestCanvas::kWidth - 1);
      std::uniform_int_distribution<int> cy(0, TestCanvas::kHeight - 1);
      const int ax = cx(rng), bx = cx(rng), ay = cy(rng), by = cy(rng);
      // Sorting the corners keeps the clip from being empty; equal corners leave a single row,
      // column or pixel.
      line.clip = gfx::Rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    }
    return line;
  }

  // The expected result of clipping: a pixel counts when it lies in the rectangle, edges included,
  // and on the canvas. The second half matters for the clip that reaches 500, where a pixel
  // outside the canvas would otherwise index past the buffer.
  static bool Inside(const gfx::Rect& r, int64_t x, int64_t y) {
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2 && x < TestCanvas::kWidth &&
           y < TestCanvas::kHeight && x >= 0 && y >= 0;
  }
};

TEST_F(ClippedAgainstReference, BresenhamDrawsExactlyTheUnclippedPixels) {
  TestCanvas got;
  TestCanvas want;
  TestCanvas set;
  for (int i = 0; i < 1000000; ++i) {
    const Line l = RandomLine();
    std::fill(got.bytes.begin(), got.bytes.end(), uint8_t{0});
    std::fill(want.bytes.begin(), want.bytes.end(), uint8_t{0});
    uint64_t expected = 0;
    gfx::TraceLine(l.x1, l.y1, l.x2, l.y2, [&](int64_t x, int64_t y) {
      if (Inside(l.clip, x, y)) {
        ++want.bytes[y * TestCanvas::kPitch + x];
        ++expected;
      }
    });
    // Adding one per visit makes the buffer a tally, so a pixel drawn twice holds 2 where the
    // reference has 1.
    const uint64_t n =
        gfx::DrawLineWith(got.canvas(), l.clip, l.x1, l.y1, l.x2, l.y2, [](uint8_t& p) { ++p; });
    ASSERT_TRUE(got.bytes == want.bytes && n == expected)
        << "line " << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2 << " clip " << l.clip.x1
        << "," << l.clip.y1 << " " << l.clip.x2 << "," << l.clip.y2;
    // Setting a colour fills runs a word at a time: the same pixels, on a
    // background that shows a stray store (every fourth line, for time).
    if (i % 4 != 0) {
      continue;
    }
    std::fill(set.bytes.begin(), set.bytes.end(), uint8_t{0x5A});
    const uint64_t set_n =
        gfx::DrawLine(set.canvas(), l.clip, l.x1, l.y1, l.x2, l.y2, gfx::PixelOp::Set, 0xC3);
    // Differences are gathered in one flag and asserted once per line, which keeps the inner loop
    // free of test macros.
    bool same = set_n == expected;
    for (size_t at = 0; at < set.bytes.size(); ++at) {
      same &= set.bytes[at] == (want.bytes[at] != 0 ? 0xC3 : 0x5A);
    }
    ASSERT_TRUE(same) << "set line " << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
  }
}

TEST_F(ClippedAgainstReference, LongLinesOfEverySlopeCrossingTheCanvas) {
  // The longest lines the stepping loops take (the major axis just under
  // 65536 steps), whose last steps are where rounding would show first,
  // both ways along each axis, through the canvas from far outside.
  TestCanvas got;
  TestCanvas want;
  const gfx::Rect all = gfx::WholeCanvas(got.canvas());
  for (const int major : {40000, 65534, 65535}) {
    for (const int minor : {1, 2, 3, 997, 12345, 32767, 65533, 65534}) {
      for (const int sign : {1, -1}) {
        for (const bool x_major : {true, false}) {
          // The minor axis has to be the shorter one, so 40000 is not paired with 65533, nor 65534
          // with itself.
          if (minor >= major) {
            continue;
          }
          // The line's far end lands on the canvas; it starts far away.
          const int ex = 30, ey = 20;
          // Only dx takes the sign; y grows in each of these lines. With major 65535, minor 1, x
          // major and sign 1, the line runs from (-65505, 19) to (30, 20).
          const int dx = sign * (x_major ? major : minor);
          const int dy = x_major ? minor : major;
          const int x1 = ex - dx, y1 = ey - dy;
          std::fill(got.bytes.begin(), got.bytes.end(), uint8_t{0});
          std::fill(want.bytes.begin(), want.bytes.end(), uint8_t{0});
          gfx::TraceLine(x1, y1, ex, ey, [&](int64_t x, int64_t y) {
            if (Inside(all, x, y)) {
              ++want.bytes[y * TestCanvas::kPitch + x];
            }
          });
          gfx::DrawLineWith(got.canvas(), all, x1, y1, ex, ey, [](uint8_t& p) { ++p; });
          ASSERT_TRUE(got.bytes == want.bytes) << x1 << "," << y1 << " to " << ex << "," << ey;
          // Setting a colour takes loops of its own.
          std::fill(got.bytes.begin(), got.bytes.end(), uint8_t{0x5A});
          // `want` still holds the tally of the trace above, and here serves only to tell line
          // pixels from background.
          gfx::DrawLine(got.canvas(), all, x1, y1, ex, ey, gfx::PixelOp::Set, 0xC3);
          for (size_t at = 0; at < got.bytes.size(); ++at) {
            ASSERT_EQ(got.bytes[at], want.bytes[at] != 0 ? 0xC3 : 0x5A)
                << "set " << x1 << "," << y1 << " to " << ex << "," << ey;
          }
        }
      }
    }
  }
}

TEST(BresenhamLine, WholeLinesOfEverySlopeAcrossAWideCanvas) {
  // Lines drawn whole over 2047 steps, where the loops' fixed-point steps
  // add up over the most runs and rounding would show, set and added.
  constexpr int kW = 2048, kH = 1024;
  std::vector<uint8_t> got(size_t{kW} * kH), want(size_t{kW} * kH);
  const gfx::Canvas canvas{got.data(), kW, kH, kW};
  // Goes through 0 to 40 one by one, then in steps of 17 up to 1009, so the flattest slopes, with
  // the longest runs, are covered densely.
  for (int minor = 0; minor < kH; minor += minor < 40 ? 1 : 17) {
    for (const int sign : {1, -1}) {
      for (const bool x_major : {true, false}) {
        const int major = x_major ? kW - 1 : kH - 1;
        if (minor > major) {
          continue;
        }
        const int dx = x_major ? major : minor, dy = x_major ? minor : major;
        // A negative sign swaps the two x values, so the line runs from right to left but stays on
        // the canvas. That is why the trace below can store without a bounds test.
        const int x1 = sign > 0 ? 0 : dx, x2 = sign > 0 ? dx : 0, y1 = 0, y2 = dy;
        std::fill(want.begin(), want.end(), uint8_t{0x5A});
        gfx::TraceLine(x1, y1, x2, y2, [&](int64_t x, int64_t y) { want[y * kW + x] = 0xC3; });
        std::fill(got.begin(), got.end(), uint8_t{0x5A});
        gfx::DrawLine(canvas, gfx::WholeCanvas(canvas), x1, y1, x2, y2, gfx::PixelOp::Set, 0xC3);
        ASSERT_TRUE(got == want) << "set " << x1 << "," << y1 << " to " << x2 << "," << y2;
        // Drawn over the line just set, Xor turns 0xC3 into 0. A missed pixel keeps 0xC3, one
        // visited twice returns to it, and a stray one turns the background into 0x99.
        gfx::DrawLine(canvas, gfx::WholeCanvas(canvas), x1, y1, x2, y2, gfx::PixelOp::Xor, 0xC3);
        std::replace(want.begin(), want.end(), uint8_t{0xC3}, uint8_t{0});
        ASSERT_TRUE(got == want) << "xor " << x1 << "," << y1 << " to " << x2 << "," << y2;
      }
    }
  }
}

TEST_F(ClippedAgainstReference, WuDrawsExactlyTheUnclippedPixels) {
  TestCanvas got;
  TestCanvas want;
  std::uniform_int_distribution<int> colour(0, 255);
  std::uniform_int_distribution<int> bits(0, 6);
  for (int i = 0; i < 300000; ++i) {
    const Line l = RandomLine();
    const auto c = static_cast<uint8_t>(colour(rng));
    const int b = bits(rng);
    // Two backgrounds, so that a missed or stray pixel shows whatever its
    // colour.
    for (const uint8_t background : {uint8_t{0x00}, uint8_t{0xFF}}) {
      // A stray pixel of shade 0 would vanish on the zero background but shows on 0xFF, and the
      // reverse holds for shade 255.
      std::fill(got.bytes.begin(), got.bytes.end(), background);
      std::fill(want.bytes.begin(), want.bytes.end(), background);
      uint64_t expected = 0;
      gfx::TraceWuLine(l.x1, l.y1, l.x2, l.y2, c, b, [&](int64_t x, int64_t y, uint8_t v) {
        if (Inside(l.clip, x, y)) {
          // Stores the shade instead of counting, so where a line touches a pixel twice the later
          // shade stands. `expected` counts both visits, and the drawer must return the same
          // number.
          want.bytes[y * TestCanvas::kPitch + x] = v;
          ++expected;
        }
      });
      const uint64_t n = gfx::DrawWuLine(got.canvas(), l.clip, l.x1, l.y1, l.x2, l.y2, c, b);
      ASSERT_TRUE(got.bytes == want.bytes && n == expected)
          << "line " << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2 << " clip " << l.clip.x1
          << "," << l.clip.y1 << " " << l.clip.x2 << "," << l.clip.y2 << " colour " << int{c}
          << " bits " << b;
    }
  }
}

}  // namespace
