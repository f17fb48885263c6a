// KitLine's lines per second in this build, the native one or the
// browser's, with a checksum of the screen it leaves, so that the two
// builds can be held to drawing the same pixels before they are compared.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "vort/svgakit/svgakit.h"
#include "vort/vort.h"

namespace {

constexpr int kW = 1280;
constexpr int kH = 1024;
constexpr int kLines = 200000;
constexpr int kPasses = 15;

struct Line {
  int16_t x1, y1, x2, y2;
  uint8_t colour;
};

// The same lines in every build: a fixed linear congruential sequence (the
// standard library's distributions differ between libraries).
std::vector<Line> Lines() {
  uint32_t state = 1234;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
  };
  std::vector<Line> lines;
  for (int i = 0; i < kLines; ++i) {
    const int16_t x1 = static_cast<int16_t>(next(2 * kW) - kW / 2);
    const int16_t y1 = static_cast<int16_t>(next(2 * kH) - kH / 2);
    const int16_t x2 = static_cast<int16_t>(next(2 * kW) - kW / 2);
    const int16_t y2 = static_cast<int16_t>(next(2 * kH) - kH / 2);
    lines.push_back({x1, y1, x2, y2, static_cast<uint8_t>(next(256))});
  }
  return lines;
}

}  // namespace

int main() {
  host::HeadlessHost host{{}};
  pc::Settings settings;
  settings.speed = 0;
  settings.limit_seconds = 0;
  pc::Machine machine(settings, {}, host);
  vort::Vort v(machine);
  v.kit.KitMode1280x1024();
  const std::vector<Line> lines = Lines();
  // The browser runs a function first as it was loaded and optimises it
  // once it has run a while; the first pass shows the former, the best of
  // the later ones the code a page drawing for some time runs.
  double first = 0;
  double best = 1e30;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (const Line& l : lines) {
      v.kit.KitLine(svgakit::kOpSet, l.colour, l.x1, l.y1, l.x2, l.y2);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pass == 0) {
      first = seconds;
    }
    best = std::min(best, seconds);
  }
  const pc::Surface screen = machine.Graphics();
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over the rows
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      hash = (hash ^ screen.pixels[y * screen.pitch + x]) * 1099511628211ull;
    }
  }
  std::printf("kitline %d lines/s %.0f first %.0f screen %016llx\n", kLines, kLines / best,
              kLines / first, static_cast<unsigned long long>(hash));
  return 0;
}
