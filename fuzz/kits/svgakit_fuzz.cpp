// The SVGA kit's raster operations (set, XOR, AND, OR) on a screen of
// random pixels, in a viewport from the input: lines must change exactly
// the pixels of the traced line inside the viewport, each by its
// operation, and a picture drawn with an operation must combine with the
// screen as the same picture drawn plainly says it covers it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "gfx/line.h"
#include "host/headless/headless.h"
#include "vort/svgakit/svgakit.h"

namespace {

struct Screen {
  host::HeadlessHost host{{}};
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<svgakit::SvgaKit> kit;
  Screen() {
    pc::Settings settings;
    settings.display = pc::Display::Headless;
    settings.speed = 0;
    settings.limit_seconds = 0;
    settings.dos_directory = fuzz::Directory();
    settings.keep_log_lines = false;
    machine = std::make_unique<pc::Machine>(settings, std::vector<std::string>{}, host);
    kit = std::make_unique<svgakit::SvgaKit>(*machine);
    fuzz::Check(kit->KitMode320x200() == 1, "no 320 x 200 mode");
  }
};

uint8_t Apply(int16_t operation, uint8_t old, uint8_t value) {
  switch (operation) {
    case svgakit::kOpXor:
      return old ^ value;
    case svgakit::kOpAnd:
      return old & value;
    case svgakit::kOpOr:
      return old | value;
    default:
      return value;
  }
}

std::vector<uint8_t> Frame(pc::Machine& m) {
  const pc::Surface s = m.Graphics();
  return std::vector<uint8_t>(s.pixels, s.pixels + static_cast<size_t>(s.pitch) * s.height);
}

// Random pixels, from one of a few fixed screens, with a band of one value.
void Fill(pc::Machine& m, uint8_t pick, uint8_t band) {
  const pc::Surface s = m.Graphics();
  const size_t bytes = static_cast<size_t>(s.pitch) * s.height;
  static const std::vector<uint8_t> noise = [&] {
    std::vector<uint8_t> v(bytes * 4);
    uint32_t seed = 1;
    for (uint8_t& b : v) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
  }();
  std::memcpy(s.pixels, noise.data() + (pick % 4) * bytes, bytes);
  std::memset(s.pixels + bytes / 3, band, bytes / 6);
}

// The screen a picture drawn with `operation` must leave: `on_black` and
// `on_white` are the same picture drawn plainly on black and on white.
__attribute__((no_sanitize("coverage"))) std::vector<uint8_t> Combined(
    int16_t operation, const std::vector<uint8_t>& before, const std::vector<uint8_t>& on_black,
    const std::vector<uint8_t>& on_white, const pc::Surface& surface, const gfx::Rect& viewport) {
  std::vector<uint8_t> want = before;
  const uint8_t* const black = on_black.data();
  const uint8_t* const white = on_white.data();
  uint8_t* const out = want.data();
  const int64_t pitch = surface.pitch;
  const int64_t height = static_cast<int64_t>(before.size()) / pitch;
  // A row the picture does not cover is still black on black and white on
  // white: two memcmp calls pass it, where a loop over every pixel of the
  // screen was most of the target's time.
  const std::vector<uint8_t> blacks(static_cast<size_t>(pitch), 0x00);
  const std::vector<uint8_t> whites(static_cast<size_t>(pitch), 0xFF);
  for (int64_t y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y * pitch);
    if (std::memcmp(black + row, blacks.data(), blacks.size()) == 0 &&
        std::memcmp(white + row, whites.data(), whites.size()) == 0) {
      continue;
    }
    for (int64_t x = 0; x < pitch; ++x) {
      const size_t i = row + static_cast<size_t>(x);
      if (black[i] != white[i]) {
        continue;  // not covered by the picture
      }
      if (x < viewport.x1 || x > viewport.x2 || y < viewport.y1 || y > viewport.y2) {
        fuzz::Check(false, "a picture drew outside the viewport");
      }
      out[i] = Apply(operation, out[i], black[i]);
    }
  }
  return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Screen screen;
  pc::Machine& m = *screen.machine;
  svgakit::SvgaKit& kit = *screen.kit;
  FuzzedDataProvider input(data, size);
  const pc::Surface surface = m.Graphics();
  Fill(m, input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint8_t>());

  gfx::Rect viewport{0, 0, kit.KitMaxX(), kit.KitMaxY()};
  {
    const auto x1 = input.ConsumeIntegralInRange<int16_t>(-2, 321);
    const auto y1 = input.ConsumeIntegralInRange<int16_t>(-2, 201);
    const auto x2 = input.ConsumeIntegralInRange<int16_t>(-2, 321);
    const auto y2 = input.ConsumeIntegralInRange<int16_t>(-2, 201);
    if (kit.KitSetViewport(x1, y1, x2, y2) == 1) {
      viewport = gfx::Rect{x1, y1, x2, y2};
    } else {
      fuzz::Check(kit.KitSetViewport(0, 0, kit.KitMaxX(), kit.KitMaxY()) == 1,
                  "the whole screen is no viewport");
    }
  }

  // What the screen must hold after each step.
  std::vector<uint8_t> shadow = Frame(m);
  for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
    const auto operation = input.ConsumeIntegralInRange<int16_t>(0, 5);
    if (input.ConsumeBool()) {
      const auto colour = input.ConsumeIntegral<int16_t>();
      const auto x1 = input.ConsumeIntegralInRange<int16_t>(-200, 520);
      const auto y1 = input.ConsumeIntegralInRange<int16_t>(-200, 400);
      const auto x2 = input.ConsumeIntegralInRange<int16_t>(-200, 520);
      const auto y2 = input.ConsumeIntegralInRange<int16_t>(-200, 400);
      std::vector<uint8_t>& expected = shadow;
      gfx::TraceLine(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        if (x >= viewport.x1 && x <= viewport.x2 && y >= viewport.y1 && y <= viewport.y2) {
          uint8_t& p = expected[static_cast<size_t>(y * surface.pitch + x)];
          p = Apply(operation, p, static_cast<uint8_t>(colour));
        }
      });
      kit.KitLine(operation, colour, x1, y1, x2, y2);
      fuzz::Check(std::equal(expected.begin(), expected.end(), surface.pixels),
                  "a line changed other pixels than its own");
    } else {
      // A picture: small and valid, or bytes of the input.
      const auto x = static_cast<int16_t>(input.ConsumeIntegralInRange<int>(-50, 330));
      const auto y = static_cast<int16_t>(input.ConsumeIntegralInRange<int>(-50, 210));
      if (input.ConsumeBool()) {
        fuzz::WriteFile("P.PCX", input.ConsumeRandomLengthString(2048));
      } else {
        fuzz::WriteFile("P.PCX", fuzz::SmallPcx(input.ConsumeIntegralInRange(1, 90),
                                                input.ConsumeIntegralInRange(1, 60), 8, 1));
      }
      const std::vector<uint8_t> before = Frame(m);
      std::memset(surface.pixels, 0x00, before.size());
      const int16_t done = kit.KitPcxShow(svgakit::kOpSet, x, y, "P.PCX");
      const std::vector<uint8_t> on_black = Frame(m);
      std::memset(surface.pixels, 0xFF, before.size());
      kit.KitPcxShow(svgakit::kOpSet, x, y, "P.PCX");
      const std::vector<uint8_t> on_white = Frame(m);
      std::memcpy(surface.pixels, before.data(), before.size());
      fuzz::Check(kit.KitPcxShow(operation, x, y, "P.PCX") == done,
                  "the operation changed the picture's result");
      shadow = Combined(operation, before, on_black, on_white, surface, viewport);
      fuzz::Check(std::equal(shadow.begin(), shadow.end(), surface.pixels),
                  "a picture's pixels do not follow its operation");
    }
  }
  return 0;
}
