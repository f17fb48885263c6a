#include "vortmix/asmkit/asmkit.h"

#include "gfx/line.h"

namespace asmkit {

namespace {

// BIOS ticks per second, as the delay counts them: 18 changes a second.
constexpr uint32_t kTicksPerSecond = 18;
// Ticks in a day: the counter wraps to 0 at midnight.
constexpr uint32_t kTicksPerDay = 1573040;

}  // namespace

uint8_t ColourMask(int colours, uint8_t bios_mode) {
  if (bios_mode == 0x0F) {
    return 0x05;  // 640 x 350 monochrome: planes 0 and 2
  }
  switch (colours) {
    case 2:
      return 0x01;
    case 4:
      return 0x03;
    case 16:
      return 0x0F;
    default:
      return 0xFF;
  }
}

void Kit::Follow() {
  const uint64_t generation = machine_.ModeGeneration();
  if (generation == generation_) {
    return;
  }
  generation_ = generation;
  colour_ = 7;
  const pc::ModeInfo& mode = machine_.Mode();
  mask_ = ColourMask(mode.colours, mode.bios_mode);
}

uint8_t Kit::PixelValue() const {
  if (draw_mode_ < 0) {
    return 0;
  }
  // Two-colour modes set or clear pixels: the draw mode decides, whatever
  // the colour (the bouncing lines draw after their eraser's colour 0).
  if (mask_ == 0x01) {
    return 1;
  }
  return static_cast<uint8_t>(static_cast<uint8_t>(colour_) & mask_);
}

void Kit::hgraph() {
  machine_.SetHerculesGraphics();
}

void Kit::screenmode(int16_t mode) {
  machine_.SetVideoMode(static_cast<uint8_t>(mode));
}

void Kit::vga13x(int16_t variant) {
  machine_.SetUnchainedMode(variant);
}

void Kit::svga256(int16_t variant) {
  if (variant == 0) {
    machine_.SetVesaMode(0x100);
  }
}

void Kit::gcolor(int16_t colour) {
  Follow();
  colour_ = static_cast<int16_t>(colour & 0xFF);
}

void Kit::setdrawmode(int16_t mode) {
  draw_mode_ = mode;
}

void Kit::drawline(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Follow();
  const pc::Surface surface = machine_.Graphics();
  if (surface.width == 0 || surface.pixels == nullptr) {
    return;  // text mode: nothing to draw on
  }
  const gfx::Canvas canvas = gfx::CanvasOf(surface);
  const uint8_t value = PixelValue();
  const uint64_t touched = gfx::DrawLineWith(canvas, gfx::WholeCanvas(canvas), x1, y1, x2, y2,
                                             [value](uint8_t& pixel) { pixel = value; });
  pixels_drawn_ += touched;
  machine_.Charge(touched);
}

void Kit::gclear() {
  Follow();
  if (machine_.InGraphicsMode()) {
    machine_.ClearGraphics(0);
  }
}

void Kit::getcpu(int16_t* cpu) const {
  const int code = machine_.Hardware().cpu;
  if (code >= 486) {
    *cpu = 4;
  } else if (code >= 386) {
    *cpu = 3;
  } else if (code >= 286) {
    *cpu = 2;
  } else if (code >= 186) {
    *cpu = 1;
  } else {
    *cpu = 0;
  }
}

void Kit::isevga(int16_t* monitor, int16_t* adapter, int16_t* memory) const {
  const pc::EgaInfo info = machine_.ReadEgaInfo();
  if (info.bl == 0x10) {  // BL unchanged: no EGA or VGA answered
    *monitor = 0;
    *adapter = 0;
    *memory = 0;
    return;
  }
  *monitor = info.bh;
  // 2 when the VGA display-combination service answers, 1 for an EGA.
  *adapter = machine_.ReadDisplayCombination().al == 0x1A ? 2 : 1;
  *memory = static_cast<int16_t>(64 * (info.bl + 1));
}

void Kit::delay(uint16_t n) {
  // Counts changes of the counter, so that a key waking the wait early
  // does not move its end: every wait aims at the same tick.
  uint32_t remaining = static_cast<uint32_t>(n) * kTicksPerSecond;
  uint32_t last = machine_.Ticks();
  while (remaining > 0) {
    machine_.IdleUntil(machine_.TickTime((last + remaining) % kTicksPerDay));
    const uint32_t now = machine_.Ticks();
    const uint32_t changes = (now + kTicksPerDay - last) % kTicksPerDay;
    last = now;
    remaining = changes >= remaining ? 0 : remaining - changes;
  }
}

}  // namespace asmkit
