// The scaler on random pictures, sizes and filters: a picture scaled once,
// then changed in a few places and drawn again only where the scaler says
// the change shows, must be the changed picture scaled whole; the index
// picture drawn with `nearest` is the colour picture; shrinking by
// averaging keeps a one-colour picture one colour and an equal size the
// same. The shapes around it: a letterbox inside its output and centred,
// a display shape that holds the mode, a first window inside the desktop,
// a sharp factor that fits.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/common/harness.h"
#include "screen/render.h"
#include "screen/scale.h"

namespace {

using screen::Frame;
using screen::Rect;
using screen::Size;

constexpr std::array<pc::ScaleFilter, 3> kFilters = {
    pc::ScaleFilter::Sharp, pc::ScaleFilter::Nearest, pc::ScaleFilter::Smooth};

void CheckShapes(FuzzedDataProvider& input) {
  const Size mode{input.ConsumeIntegralInRange<int>(0, 2000),
                  input.ConsumeIntegralInRange<int>(0, 2000)};
  const Size output{input.ConsumeIntegralInRange<int>(0, 5000),
                    input.ConsumeIntegralInRange<int>(0, 5000)};
  const pc::Aspect aspect = input.ConsumeBool() ? pc::Aspect::FourThree : pc::Aspect::Square;
  const Rect box = screen::Letterbox(mode, aspect, output);
  if (!box.empty()) {
    fuzz::Check(box.x >= 0 && box.y >= 0 && box.x + box.width <= output.width &&
                    box.y + box.height <= output.height,
                "a letterbox outside its output");
    const int right = output.width - box.x - box.width;
    const int bottom = output.height - box.y - box.height;
    fuzz::Check(std::abs(right - box.x) <= 1 && std::abs(bottom - box.y) <= 1,
                "a letterbox not centred");
    fuzz::Check(box.width == output.width || box.height == output.height,
                "a letterbox that could be larger");
  }
  const Size shape = screen::DisplayShape(mode, aspect);
  fuzz::Check(shape.width >= mode.width && shape.height >= mode.height,
              "a display shape smaller than its mode");
  const Size window = screen::FirstWindowSize(mode, aspect, output);
  if (output.width > 0 && output.height > 0 && mode.width > 0 && mode.height > 0) {
    fuzz::Check(window.width <= output.width && window.height <= output.height,
                "a first window larger than the desktop");
  }
  const Size factor = screen::SharpFactor(mode, output);
  fuzz::Check(factor.width >= 1 && factor.height >= 1, "a sharp factor under 1");
  if (mode.width > 0 && mode.height > 0) {
    fuzz::Check((factor.width == 1 || factor.width * mode.width <= output.width) &&
                    (factor.height == 1 || factor.height * mode.height <= output.height),
                "a sharp factor that does not fit");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckShapes(input);

  // A picture of a few colours, as indexes and as colours.
  const Size source{input.ConsumeIntegralInRange<int>(1, 48),
                    input.ConsumeIntegralInRange<int>(1, 48)};
  const Size output{input.ConsumeIntegralInRange<int>(1, 120),
                    input.ConsumeIntegralInRange<int>(1, 120)};
  const pc::ScaleFilter filter = kFilters[input.ConsumeIntegralInRange<size_t>(0, 2)];
  std::array<uint32_t, 4> palette{};
  for (uint32_t& colour : palette) {
    colour = input.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
  }
  std::vector<uint8_t> indexes(static_cast<size_t>(source.width) * source.height);
  for (uint8_t& index : indexes) {
    index = input.ConsumeIntegralInRange<uint8_t>(0, 3);
  }
  const auto coloured = [&]() {
    Frame frame{source.width, source.height, {}};
    for (const uint8_t index : indexes) {
      frame.pixels.push_back(palette[index]);
    }
    return frame;
  };
  Frame picture = coloured();

  screen::Scaler scaler;
  scaler.Configure(source, output, filter);
  Frame shown;
  screen::ScaleFrame(picture, output, filter, &shown);
  std::vector<uint32_t> drawn(static_cast<size_t>(output.width) * output.height);
  scaler.Draw(picture, {0, 0, output.width, output.height}, drawn.data(), output.width);
  fuzz::Check(drawn == shown.pixels, "the scaler draws otherwise than a whole scale");

  if (filter == pc::ScaleFilter::Nearest) {
    std::vector<uint8_t> drawn_indexes(drawn.size());
    scaler.DrawIndexed(indexes.data(), source.width, {0, 0, output.width, output.height},
                       drawn_indexes.data(), output.width);
    for (size_t i = 0; i < drawn.size(); ++i) {
      fuzz::Check(palette[drawn_indexes[i]] == drawn[i],
                  "the index picture is not the colour picture");
    }
  }

  // A few changes, each drawn again where the scaler says it shows.
  for (int change = 0; change < 3 && input.remaining_bytes() > 0; ++change) {
    const int x = input.ConsumeIntegralInRange<int>(0, source.width - 1);
    const int y = input.ConsumeIntegralInRange<int>(0, source.height - 1);
    const Rect changed{x, y, input.ConsumeIntegralInRange<int>(1, source.width - x),
                       input.ConsumeIntegralInRange<int>(1, source.height - y)};
    const uint8_t index = input.ConsumeIntegralInRange<uint8_t>(0, 3);
    for (int row = changed.y; row < changed.y + changed.height; ++row) {
      for (int column = changed.x; column < changed.x + changed.width; ++column) {
        indexes[static_cast<size_t>(row) * source.width + column] = index;
      }
    }
    picture = coloured();
    const Rect redraw = scaler.OutputOf(changed);
    if (!redraw.empty()) {
      fuzz::Check(redraw.x >= 0 && redraw.y >= 0 && redraw.x + redraw.width <= output.width &&
                      redraw.y + redraw.height <= output.height,
                  "a part to draw again outside the output");
      scaler.Draw(picture, redraw, drawn.data(), output.width);
    }
    screen::ScaleFrame(picture, output, filter, &shown);
    fuzz::Check(drawn == shown.pixels, "a change drawn again differs from the whole scaled");
  }

  // Averaging: the same size is the picture; one colour stays one colour.
  Frame averaged;
  screen::AverageFrame(picture, source, &averaged);
  fuzz::Check(averaged.pixels == picture.pixels, "an average to the same size changed the picture");
  Frame plain{source.width, source.height,
              std::vector<uint32_t>(picture.pixels.size(), palette[0])};
  screen::AverageFrame(plain, output, &averaged);
  fuzz::Check(averaged.width == output.width && averaged.height == output.height &&
                  std::all_of(averaged.pixels.begin(), averaged.pixels.end(),
                              [&](uint32_t c) { return c == palette[0]; }),
              "an average of one colour is not that colour");
  return 0;
}
