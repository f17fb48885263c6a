// Sweep figures per second in 640 x 480 x 16 and 320 x 200 x 256 and
// bouncing-line steps per second, at full speed, each with its pixel rate
// as a ratio to vort's KitLine drawing random lines in the same run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "vort/svgakit/svgakit.h"
#include "vortmix/vortmix.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 1.5;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

pc::Settings Fast(pc::Profile profile) {
  pc::Settings settings;
  settings.machine = pc::MachineConfig::ForProfile(profile);
  settings.speed = 0;
  settings.limit_seconds = 1e9;
  return settings;
}

struct Rate {
  double units_per_second = 0;
  double pixels_per_second = 0;
};

// KitLine on random lines over the whole screen of a 256-colour mode.
Rate KitLineRate(bool vesa640) {
  host::HeadlessHost headless({});
  pc::Machine machine(Fast(pc::Profile::Svga), {}, headless);
  svgakit::SvgaKit kit(machine);
  const int width = vesa640 ? 640 : 320;
  const int height = vesa640 ? 480 : 200;
  if (vesa640) {
    kit.KitMode640x480();
  } else {
    kit.KitMode320x200();
  }
  std::mt19937 random(1);
  std::uniform_int_distribution<int> xs(0, width - 1);
  std::uniform_int_distribution<int> ys(0, height - 1);
  uint64_t lines = 0;
  uint64_t pixels = 0;
  const auto start = Clock::now();
  while (Since(start) < kSeconds) {
    for (int i = 0; i < 1000; ++i) {
      const int x1 = xs(random), y1 = ys(random), x2 = xs(random), y2 = ys(random);
      kit.KitLine(svgakit::kOpSet, static_cast<int16_t>(i & 255), static_cast<int16_t>(x1),
                  static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2));
      pixels += static_cast<uint64_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1);
    }
    lines += 1000;
  }
  const double seconds = Since(start);
  return {static_cast<double>(lines) / seconds, static_cast<double>(pixels) / seconds};
}

// Sweep figures in a mode: figures per second.
Rate SweepRate(pc::Profile profile, uint8_t mode, int16_t width, int16_t height, int16_t colours) {
  host::HeadlessHost headless({});
  pc::Machine machine(Fast(profile), {}, headless);
  vortmix::Common common(machine);
  machine.SetVideoMode(mode);
  const vortmix::SweepScreen screen{width, height, colours, false, true};
  uint64_t figures = 0;
  const auto start = Clock::now();
  while (Since(start) < kSeconds) {
    vortmix::SweepFigure(common, screen);
    // The pattern's key poll after each figure: 1 ms, so the tick counter
    // (the next figure's seed) moves on as in the program.
    machine.KeyAvailable();
    ++figures;
  }
  const double seconds = Since(start);
  return {static_cast<double>(figures) / seconds,
          static_cast<double>(common.kit.PixelsDrawn()) / seconds};
}

// The bouncing lines run as the program runs them until the script's "off";
// the state is kept outside the entry so its counters outlive the halt.
std::unique_ptr<vortmix::Vortmix> g_bouncing;

void BouncingEntry(pc::Machine& machine) {
  g_bouncing = std::make_unique<vortmix::Vortmix>(machine);
  vortmix::DetectCapabilities(*g_bouncing);
  vortmix::BouncingLines(*g_bouncing);
}

Rate BouncingRate() {
  constexpr int kVirtualSeconds = 3000;  // one step costs one 1 ms key poll
  pc::Settings settings = Fast(pc::Profile::Vga);
  settings.script = std::to_string(kVirtualSeconds) + " off";
  const auto start = Clock::now();
  const host::HeadlessRun run = host::RunHeadless(BouncingEntry, {}, settings);
  const double seconds = Since(start);
  const double steps = kVirtualSeconds * 1000.0;
  const double pixels = static_cast<double>(g_bouncing->kit.PixelsDrawn());
  g_bouncing.reset();
  return {steps / seconds, pixels / seconds};
}

void Report(const char* what, const char* unit, Rate rate, Rate kit_line) {
  std::printf("%-34s %12.0f %s/s  %8.1f Mpx/s  %5.2fx KitLine\n", what, rate.units_per_second, unit,
              rate.pixels_per_second / 1e6, rate.pixels_per_second / kit_line.pixels_per_second);
}

}  // namespace

int main() {
  const Rate line640 = KitLineRate(true);
  const Rate line320 = KitLineRate(false);
  std::printf("%-34s %12.0f lines/s  %8.1f Mpx/s\n", "KitLine 640x480x256",
              line640.units_per_second, line640.pixels_per_second / 1e6);
  std::printf("%-34s %12.0f lines/s  %8.1f Mpx/s\n", "KitLine 320x200x256",
              line320.units_per_second, line320.pixels_per_second / 1e6);
  Report("sweep 640x480x16", "figures", SweepRate(pc::Profile::Vga, 0x12, 640, 480, 16), line640);
  Report("sweep 320x200x256", "figures", SweepRate(pc::Profile::Vga, 0x13, 320, 200, 256), line320);
  Report("bouncing lines 640x480x16", "steps", BouncingRate(), line640);
  return 0;
}
