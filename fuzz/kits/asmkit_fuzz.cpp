// ASMKIT's draw modes (draw in the colour, or erase to 0) in every kind of
// mode: a line must change exactly the on-screen pixels of the traced
// line, to the pixel value the kit gives for its colour and mode.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "gfx/line.h"
#include "host/headless/headless.h"
#include "vortmix/asmkit/asmkit.h"

namespace {

pc::Machine& MachineFor(bool hercules) {
  static host::HeadlessHost host{{}};
  static std::unique_ptr<pc::Machine> machines[2];
  std::unique_ptr<pc::Machine>& m = machines[hercules ? 1 : 0];
  if (m == nullptr) {
    pc::Settings settings;
    settings.machine =
        pc::MachineConfig::ForProfile(hercules ? pc::Profile::Hercules : pc::Profile::Svga);
    settings.display = pc::Display::Headless;
    settings.speed = 0;
    settings.limit_seconds = 0;
    settings.dos_directory = fuzz::Directory();
    settings.keep_log_lines = false;
    m = std::make_unique<pc::Machine>(settings, std::vector<std::string>{}, host);
  }
  return *m;
}

std::vector<uint8_t> Frame(pc::Machine& m) {
  const pc::Surface s = m.Graphics();
  return std::vector<uint8_t>(s.pixels, s.pixels + static_cast<size_t>(s.pitch) * s.height);
}

// What the line must leave on the screen. The end points are 16-bit, so a
// line may run tens of thousands of pixels, nearly all off the screen: one
// whose bounding box misses the screen has no pixel on it and is not traced,
// and the trace carries no coverage feedback (it would only count the
// line's length).
__attribute__((flatten, no_sanitize("coverage"))) void Expect(std::vector<uint8_t>& expected,
                                                              const pc::Surface& surface, int x1,
                                                              int y1, int x2, int y2,
                                                              uint8_t value) {
  if (std::max(x1, x2) < 0 || std::min(x1, x2) >= surface.width || std::max(y1, y2) < 0 ||
      std::min(y1, y2) >= surface.height) {
    return;
  }
  const auto plot = [&](int64_t x, int64_t y) __attribute__((no_sanitize("coverage"))) {
    if (x >= 0 && x < surface.width && y >= 0 && y < surface.height) {
      expected[static_cast<size_t>(y * surface.pitch + x)] = value;
    }
  };
  gfx::TraceLine(x1, y1, x2, y2, plot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // CGA 4 and 2 colours, EGA 16, VGA 16 and 256, unchained, VESA, Hercules.
  const int pick = input.ConsumeIntegralInRange(0, 8);
  pc::Machine& m = MachineFor(pick == 8);
  asmkit::Kit kit(m);
  static constexpr int16_t kModes[] = {0x04, 0x06, 0x0D, 0x10, 0x12, 0x13};
  if (pick < 6) {
    kit.screenmode(kModes[pick]);
  } else if (pick == 6) {
    kit.vga13x(input.ConsumeIntegralInRange<int16_t>(1, 3));
  } else if (pick == 7) {
    kit.svga256(0);
  } else {
    kit.hgraph();
  }
  const pc::Surface surface = m.Graphics();
  if (surface.pixels == nullptr) {
    return 0;
  }
  // Some pixels lit, so that erasing has something to do.
  const std::vector<uint8_t> seed = input.ConsumeBytes<uint8_t>(64);
  for (size_t i = 0; i < seed.size(); ++i) {
    surface.pixels[(i * 7919u * (seed[i] + 1u)) %
                   (static_cast<size_t>(surface.pitch) * surface.height)] = seed[i];
  }
  std::vector<uint8_t> expected = Frame(m);
  for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
    if (input.ConsumeBool()) {
      kit.setdrawmode(input.ConsumeBool() ? 1 : -1);
    }
    if (input.ConsumeBool()) {
      kit.gcolor(input.ConsumeIntegral<int16_t>());
    }
    const auto x1 = input.ConsumeIntegral<int16_t>();
    const auto y1 = input.ConsumeIntegral<int16_t>();
    const auto x2 = static_cast<int16_t>(x1 + input.ConsumeIntegralInRange(-400, 400));
    const auto y2 = static_cast<int16_t>(y1 + input.ConsumeIntegralInRange(-300, 300));
    kit.Follow();
    const uint8_t value = kit.PixelValue();
    Expect(expected, surface, x1, y1, x2, y2, value);
    kit.drawline(x1, y1, x2, y2);
    fuzz::Check(std::equal(expected.begin(), expected.end(), surface.pixels),
                "a line changed other pixels than its own");
    fuzz::Check(kit.draw_mode() != -1 || value == 0, "erasing draws a colour");
  }
  return 0;
}
