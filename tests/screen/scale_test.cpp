#include "screen/scale.h"

#include <gtest/gtest.h>

#include "screen/render.h"

namespace {

using pc::Aspect;
using pc::ScaleFilter;
using screen::Rect;
using screen::Size;

TEST(Scale, Shapes) {
  struct Case {
    Size mode;
    Aspect aspect;
    Size shape;
  };
  const Case cases[] = {
      {{320, 200}, Aspect::FourThree, {320, 240}},
      {{720, 400}, Aspect::FourThree, {720, 540}},
      {{640, 480}, Aspect::FourThree, {640, 480}},
      {{720, 348}, Aspect::FourThree, {720, 540}},
      // Taller than 4:3: widened, never shrunk.
      {{1280, 1024}, Aspect::FourThree, {1365, 1024}},
      {{320, 200}, Aspect::Square, {320, 200}},
      {{0, 0}, Aspect::FourThree, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen::DisplayShape(c.mode, c.aspect), c.shape)
        << c.mode.width << "x" << c.mode.height << " " << pc::AspectName(c.aspect);
  }
  EXPECT_EQ(screen::SharpFactor({320, 200}, {1440, 1080}), (Size{4, 5}));
  EXPECT_EQ(screen::SharpFactor({640, 480}, {300, 225}), (Size{1, 1}));
  EXPECT_EQ(screen::SharpFactor({0, 0}, {300, 225}), (Size{1, 1}));
}

// A window opens as a monitor: 4:3 whatever the mode, a whole multiple of
// 640 x 480 unless that leaves more than a third of the height unused.
TEST(Scale, FirstWindowSizes) {
  struct Case {
    Size mode;
    Aspect aspect;
    Size desktop;  // its usable part
    Size window;
  };
  const Case cases[] = {
      {{720, 400}, Aspect::FourThree, {1920, 1050}, {1280, 960}},
      {{320, 200}, Aspect::FourThree, {1920, 1080}, {1280, 960}},
      {{640, 480}, Aspect::FourThree, {2560, 1440}, {1920, 1440}},
      {{720, 400}, Aspect::FourThree, {1280, 1024}, {1280, 960}},
      // 1280 x 1024 less a window's borders: one 640 x 480 would fill less
      // than two thirds, so the largest 4:3 that fits.
      {{720, 400}, Aspect::FourThree, {1276, 995}, {1276, 957}},
      {{720, 400}, Aspect::FourThree, {1366, 768}, {1024, 768}},
      {{720, 400}, Aspect::FourThree, {800, 600}, {640, 480}},
      // Not even one fits.
      {{720, 400}, Aspect::FourThree, {600, 400}, {533, 400}},
      // Square pixels: the first mode's own shape.
      {{720, 400}, Aspect::Square, {1920, 1050}, {1440, 800}},
      {{320, 200}, Aspect::Square, {1920, 1080}, {1600, 1000}},
      {{720, 400}, Aspect::Square, {1276, 995}, {1276, 709}},
      {{0, 0}, Aspect::Square, {1920, 1080}, {0, 0}},
      // No desktop size known: one unit.
      {{720, 400}, Aspect::FourThree, {0, 0}, {640, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen::FirstWindowSize(c.mode, c.aspect, c.desktop), c.window)
        << c.mode.width << "x" << c.mode.height << " " << pc::AspectName(c.aspect) << " on "
        << c.desktop.width << "x" << c.desktop.height;
  }
}

TEST(Scale, LetterboxCentresTheShape) {
  struct Case {
    Size mode;
    Aspect aspect;
    Size output;
    Rect rect;
  };
  const Case cases[] = {
      {{320, 200}, Aspect::FourThree, {1920, 1080}, {240, 0, 1440, 1080}},
      {{320, 200}, Aspect::FourThree, {800, 800}, {0, 100, 800, 600}},
      {{720, 400}, Aspect::FourThree, {300, 225}, {0, 0, 300, 225}},
      {{320, 200}, Aspect::Square, {640, 480}, {0, 40, 640, 400}},
      {{320, 200}, Aspect::Square, {1000, 400}, {180, 0, 640, 400}},
      // A sliver of a window still gets a picture of at least a pixel.
      {{640, 480}, Aspect::FourThree, {1, 5000}, {0, 2499, 1, 1}},
      {{640, 480}, Aspect::FourThree, {0, 480}, {0, 0, 0, 0}},
      {{0, 0}, Aspect::FourThree, {640, 480}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.output.width << "x" << c.output.height);
    EXPECT_EQ(screen::Letterbox(c.mode, c.aspect, c.output), c.rect);
  }
}

TEST(Scale, NamesRoundTrip) {
  for (ScaleFilter f : {ScaleFilter::Sharp, ScaleFilter::Nearest, ScaleFilter::Smooth}) {
    EXPECT_EQ(pc::ParseScaleFilter(pc::ScaleFilterName(f)), f);
  }
  for (Aspect a : {Aspect::FourThree, Aspect::Square}) {
    EXPECT_EQ(pc::ParseAspect(pc::AspectName(a)), a);
  }
}

// Three columns and two rows of distinct colours.
screen::Frame Fixture() {
  screen::Frame f;
  f.width = 3;
  f.height = 2;
  f.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  return f;
}

uint32_t At(const screen::Frame& f, int x, int y) {
  return f.pixels[static_cast<size_t>(y * f.width + x)];
}

TEST(Scale, WholeNumbersRepeatPixelsExactly) {
  const screen::Frame source = Fixture();
  for (ScaleFilter filter : {ScaleFilter::Sharp, ScaleFilter::Nearest}) {
    for (Size out : {Size{3, 2}, Size{6, 4}, Size{9, 10}}) {
      screen::Frame scaled;
      screen::ScaleFrame(source, out, filter, &scaled);
      ASSERT_EQ(scaled.width, out.width);
      ASSERT_EQ(scaled.height, out.height);
      const int fx = out.width / 3;
      const int fy = out.height / 2;
      for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
          ASSERT_EQ(At(scaled, x, y), At(source, x / fx, y / fy))
              << pc::ScaleFilterName(filter) << " " << out.width << "x" << out.height << " at " << x
              << "," << y;
        }
      }
    }
  }
  // Smooth blends even at a whole number.
  screen::Frame smooth;
  screen::ScaleFrame(source, {6, 4}, ScaleFilter::Smooth, &smooth);
  EXPECT_NE(At(smooth, 1, 0), 0xFF0000u);
}

// Per row, how many output pixels are not a source colour: a blend.
int BlendedInFirstRow(const screen::Frame& scaled) {
  const screen::Frame source = Fixture();
  int blended = 0;
  for (int x = 0; x < scaled.width; ++x) {
    const uint32_t p = At(scaled, x, 0);
    if (p != At(source, 0, 0) && p != At(source, 1, 0) && p != At(source, 2, 0)) {
      ++blended;
    }
  }
  return blended;
}

TEST(Scale, SharpBlendsOnlyAcrossTheLastFraction) {
  const screen::Frame source = Fixture();
  screen::Frame sharp;
  screen::Frame smooth;
  // 3 columns to 17: five whole pixels each, the two remaining output pixels
  // spread as at most one blended pixel at each of the two boundaries.
  screen::ScaleFrame(source, {17, 2}, ScaleFilter::Sharp, &sharp);
  screen::ScaleFrame(source, {17, 2}, ScaleFilter::Smooth, &smooth);
  EXPECT_LE(BlendedInFirstRow(sharp), 2);
  EXPECT_GE(BlendedInFirstRow(smooth), 4);
  // Each source colour keeps at least its whole-number run.
  for (uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    int run = 0;
    for (int x = 0; x < 17; ++x) {
      run += At(sharp, x, 0) == colour ? 1 : 0;
    }
    EXPECT_GE(run, 4) << std::hex << colour;
  }
  // Shrinking (a small preview) stays well defined.
  screen::Frame small;
  screen::ScaleFrame(source, {2, 1}, ScaleFilter::Sharp, &small);
  EXPECT_EQ(small.pixels.size(), 2u);
}

// Redrawing only the output that a changed source pixel reaches gives the
// same picture as scaling the whole changed source.
// Text as the window shows it at 1280 x 960 (720 x 400 cells of pixels,
// 1.78 and 2.4 times): the worst case of a glyph is a stroke one pixel wide
// beside other colours, so every pixel of a two-colour noise must keep
// output pixels of its own colour, and between two pixels of different
// colours at most one output pixel, across or down, is a blend of them.
TEST(Scale, SharpKeepsEveryStrokeCrispAtFractionalScales) {
  constexpr uint32_t kInk = 0xAAAAAA;
  for (const Size output : {Size{1280, 960}, Size{1440, 1080}, Size{1276, 957}}) {
    SCOPED_TRACE(testing::Message() << output.width << "x" << output.height);
    screen::Frame text{720, 400, std::vector<uint32_t>(720 * 400)};
    uint32_t seed = 12345;
    for (uint32_t& pixel : text.pixels) {
      seed = seed * 1103515245u + 12345u;
      pixel = (seed >> 16) & 1 ? kInk : 0;
    }
    screen::Frame shown;
    screen::ScaleFrame(text, output, ScaleFilter::Sharp, &shown);
    int faded = 0;  // source pixels without an output pixel of their colour
    for (int sy = 0; sy < text.height; ++sy) {
      const int y0 = sy * output.height / text.height;
      const int y1 = ((sy + 1) * output.height + text.height - 1) / text.height;
      for (int sx = 0; sx < text.width; ++sx) {
        const int x0 = sx * output.width / text.width;
        const int x1 = ((sx + 1) * output.width + text.width - 1) / text.width;
        bool kept = false;
        for (int y = y0; y < y1 && !kept; ++y) {
          for (int x = x0; x < x1 && !kept; ++x) {
            kept = At(shown, x, y) == At(text, sx, sy);
          }
        }
        faded += kept ? 0 : 1;
      }
    }
    EXPECT_EQ(faded, 0);
    // Across and down apart (the scaler's two passes): no two blended
    // pixels side by side.
    for (const bool across : {true, false}) {
      const int length = across ? text.width : text.height;
      const int to = across ? output.width : output.height;
      screen::Frame line{across ? length : 1, across ? 1 : length,
                         std::vector<uint32_t>(text.pixels.begin(), text.pixels.begin() + length)};
      screen::Frame scaled;
      screen::ScaleFrame(line, {across ? to : 1, across ? 1 : to}, ScaleFilter::Sharp, &scaled);
      int wide = 0;
      for (int i = 0; i + 1 < to; ++i) {
        const auto blend = [&](int at) {
          return scaled.pixels[static_cast<size_t>(at)] != kInk &&
                 scaled.pixels[static_cast<size_t>(at)] != 0;
        };
        wide += blend(i) && blend(i + 1) ? 1 : 0;
      }
      EXPECT_EQ(wide, 0) << (across ? "across" : "down");
    }
  }
}

TEST(Scale, RedrawingTheChangedPartMatchesAFullScale) {
  screen::Frame source;
  source.width = 7;
  source.height = 5;
  for (int i = 0; i < 35; ++i) {
    source.pixels.push_back(static_cast<uint32_t>(i * 0x070503));
  }
  for (ScaleFilter filter : {ScaleFilter::Sharp, ScaleFilter::Nearest, ScaleFilter::Smooth}) {
    for (Size out : {Size{7, 5}, Size{21, 15}, Size{25, 13}, Size{4, 3}, Size{7, 1}}) {
      SCOPED_TRACE(testing::Message()
                   << pc::ScaleFilterName(filter) << " " << out.width << "x" << out.height);
      screen::Scaler scaler;
      scaler.Configure({7, 5}, out, filter);
      screen::Frame canvas;
      screen::ScaleFrame(source, out, filter, &canvas);
      screen::Frame changed = source;
      // The last spot's first and last rows are skipped when shrunk to one.
      for (Rect spot : {Rect{3, 2, 1, 1}, Rect{0, 0, 1, 1}, Rect{6, 4, 1, 1}, Rect{1, 1, 3, 2},
                        Rect{2, 1, 2, 3}}) {
        for (int y = spot.y; y < spot.y + spot.height; ++y) {
          for (int x = spot.x; x < spot.x + spot.width; ++x) {
            changed.pixels[static_cast<size_t>(y * 7 + x)] ^= 0xFFFFFF;
          }
        }
        scaler.Draw(changed, scaler.OutputOf(spot), canvas.pixels.data(), canvas.width);
      }
      screen::Frame expected;
      screen::ScaleFrame(changed, out, filter, &expected);
      EXPECT_EQ(canvas.pixels, expected.pixels);
    }
  }
}

// A picture of palette indexes scales as its colours would: nearest
// everywhere, and sharp wherever it keeps whole screen pixels.
TEST(Scale, IndexedPicturesScaleAsTheirColours) {
  const int width = 7;
  const int height = 5;
  std::vector<uint8_t> indexes(width * height);
  screen::Frame colours{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    indexes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37);
    colours.pixels.push_back(static_cast<uint32_t>(indexes[static_cast<size_t>(i)]) * 0x010101);
  }
  struct Case {
    ScaleFilter filter;
    Size out;
  };
  const Case cases[] = {
      {ScaleFilter::Nearest, {7, 5}},   {ScaleFilter::Nearest, {23, 11}},
      {ScaleFilter::Nearest, {4, 3}},   {ScaleFilter::Nearest, {1, 1}},
      {ScaleFilter::Nearest, {700, 2}}, {ScaleFilter::Sharp, {21, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << pc::ScaleFilterName(c.filter) << " " << c.out.width << "x" << c.out.height);
    screen::Scaler scaler;
    scaler.Configure({width, height}, c.out, c.filter);
    std::vector<uint8_t> scaled(static_cast<size_t>(c.out.width) * c.out.height, 0xEE);
    scaler.DrawIndexed(indexes.data(), width, {0, 0, c.out.width, c.out.height}, scaled.data(),
                       c.out.width);
    screen::Frame expected;
    screen::ScaleFrame(colours, c.out, c.filter, &expected);
    std::vector<uint32_t> shown;
    for (const uint8_t index : scaled) {
      shown.push_back(static_cast<uint32_t>(index) * 0x010101);
    }
    EXPECT_EQ(shown, expected.pixels);
  }
}

// Averaging counts every screen pixel under an output pixel.
TEST(Scale, AveragingReducesByTheMeanOfThePixelsCovered) {
  const screen::Frame source{4,
                             2,
                             {0xFF0000, 0x0000FF, 0x000000, 0x000000,  //
                              0xFF0000, 0x0000FF, 0xFFFFFF, 0x101010}};
  screen::Frame reduced;
  screen::AverageFrame(source, {2, 1}, &reduced);
  EXPECT_EQ(reduced.pixels, (std::vector<uint32_t>{0x800080, 0x444444}));
  screen::AverageFrame(source, {8, 2}, &reduced);  // enlarged: repeated
  EXPECT_EQ(reduced.pixels[1], 0xFF0000u);
  EXPECT_EQ(reduced.pixels[15], 0x101010u);
  screen::AverageFrame(screen::Frame{}, {3, 3}, &reduced);
  EXPECT_EQ(reduced.pixels, std::vector<uint32_t>(9, 0));
}

TEST(Scale, EmptyOrShortInputsGiveABlackPicture) {
  screen::Frame empty;
  screen::Frame scaled;
  screen::ScaleFrame(empty, {4, 4}, ScaleFilter::Sharp, &scaled);
  EXPECT_EQ(scaled.pixels, std::vector<uint32_t>(16, 0));
  screen::Frame lying = Fixture();
  lying.pixels.resize(2);  // fewer pixels than its size claims
  screen::ScaleFrame(lying, {6, 4}, ScaleFilter::Smooth, &scaled);
  EXPECT_EQ(scaled.pixels, std::vector<uint32_t>(24, 0));
  screen::ScaleFrame(Fixture(), {0, -3}, ScaleFilter::Nearest, &scaled);
  EXPECT_TRUE(scaled.pixels.empty());
}

}  // namespace
