// Video hardware facts: the display modes of every adapter profile, the
// 64-colour EGA table and the VGA BIOS default 256-colour DAC palette.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"
#include "pc/settings.h"

namespace pc::video {

// One bit per profile, in the order of pc::Profile.
constexpr uint8_t Bit(Profile profile) {
  return static_cast<uint8_t>(1u << static_cast<int>(profile));
}
inline constexpr uint8_t kSvga = Bit(Profile::Svga);
inline constexpr uint8_t kVga = Bit(Profile::Vga);
inline constexpr uint8_t kMcga = Bit(Profile::Mcga);
inline constexpr uint8_t kEga = Bit(Profile::Ega);
inline constexpr uint8_t kCga = Bit(Profile::Cga);
inline constexpr uint8_t kHerc = Bit(Profile::Hercules);
inline constexpr uint8_t kMono = Bit(Profile::Mono);
inline constexpr uint8_t kColourAll = kSvga | kVga | kMcga | kEga | kCga;

// How a mode is reached: INT 10h AH=00h, VESA 4F02h, or a kit-level set-up
// (Hercules graphics, unchained VGA).
enum class SetBy : uint8_t { Bios, Vesa, Hercules, Unchained };

// Default palette-register contents of a mode.
enum class Palette : uint8_t {
  Ega16,     // 0,1,2,3,4,5,14h,7,38h..3Fh
  Grey16,    // as Ega16, DAC summed to greys
  Cga4a,     // mode 4: black, light cyan, light magenta, white
  Cga4b,     // mode 5: black, light cyan, light red, white
  Two,       // black, white
  EgaMono,   // 0Fh: planes 0 and 2 give black, grey, black, white
  MonoText,  // mode 7: black, grey, bright white
  Dac256,    // 256-colour modes: straight into the DAC
};

struct ModeRow {
  SetBy set_by;
  uint16_t number;  // BIOS mode, VESA mode or unchained variant
  std::string_view name;
  ModeKind kind;
  int16_t width;   // text: columns
  int16_t height;  // text: rows
  int16_t colours;
  uint8_t bios_mode;  // mode byte at 0040:0049 once set
  uint8_t profiles;
  Palette palette;
  uint8_t char_height;  // text modes and BIOS text in graphics modes
};

// set_by, number, name, kind, width, height, colours, mode byte, profiles, palette, char height
inline constexpr std::array<ModeRow, 25> kModes = {{
    {SetBy::Bios, 0x00, "0x00", ModeKind::Text, 40, 25, 16, 0x00, kColourAll, Palette::Grey16, 16},
    {SetBy::Bios, 0x01, "0x01", ModeKind::Text, 40, 25, 16, 0x01, kColourAll, Palette::Ega16, 16},
    {SetBy::Bios, 0x02, "0x02", ModeKind::Text, 80, 25, 16, 0x02, kColourAll, Palette::Grey16, 16},
    {SetBy::Bios, 0x03, "0x03", ModeKind::Text, 80, 25, 16, 0x03, kColourAll, Palette::Ega16, 16},
    {SetBy::Bios, 0x04, "0x04", ModeKind::Graphics, 320, 200, 4, 0x04, kColourAll, Palette::Cga4a,
     8},
    {SetBy::Bios, 0x05, "0x05", ModeKind::Graphics, 320, 200, 4, 0x05, kColourAll, Palette::Cga4b,
     8},
    {SetBy::Bios, 0x06, "0x06", ModeKind::Graphics, 640, 200, 2, 0x06, kColourAll, Palette::Two, 8},
    {SetBy::Bios, 0x07, "0x07", ModeKind::Text, 80, 25, 2, 0x07, kSvga | kVga | kHerc | kMono,
     Palette::MonoText, 16},
    {SetBy::Bios, 0x0D, "0x0d", ModeKind::Graphics, 320, 200, 16, 0x0D, kSvga | kVga | kEga,
     Palette::Ega16, 8},
    {SetBy::Bios, 0x0E, "0x0e", ModeKind::Graphics, 640, 200, 16, 0x0E, kSvga | kVga | kEga,
     Palette::Ega16, 8},
    {SetBy::Bios, 0x0F, "0x0f", ModeKind::Graphics, 640, 350, 4, 0x0F, kSvga | kVga | kEga,
     Palette::EgaMono, 14},
    {SetBy::Bios, 0x10, "0x10", ModeKind::Graphics, 640, 350, 16, 0x10, kSvga | kVga | kEga,
     Palette::Ega16, 14},
    {SetBy::Bios, 0x11, "0x11", ModeKind::Graphics, 640, 480, 2, 0x11, kSvga | kVga | kMcga,
     Palette::Two, 16},
    {SetBy::Bios, 0x12, "0x12", ModeKind::Graphics, 640, 480, 16, 0x12, kSvga | kVga,
     Palette::Ega16, 16},
    {SetBy::Bios, 0x13, "0x13", ModeKind::Graphics, 320, 200, 256, 0x13, kSvga | kVga | kMcga,
     Palette::Dac256, 8},
    {SetBy::Bios, 0x6A, "0x6a", ModeKind::Graphics, 800, 600, 16, 0x6A, kSvga, Palette::Ega16, 16},
    {SetBy::Unchained, 1, "vga13x-1", ModeKind::Graphics, 320, 240, 256, 0x13, kSvga | kVga,
     Palette::Dac256, 8},
    {SetBy::Unchained, 2, "vga13x-2", ModeKind::Graphics, 320, 400, 256, 0x13, kSvga | kVga,
     Palette::Dac256, 16},
    {SetBy::Unchained, 3, "vga13x-3", ModeKind::Graphics, 360, 480, 256, 0x13, kSvga | kVga,
     Palette::Dac256, 16},
    // A VESA BIOS leaves a 256-colour graphics mode byte behind.
    {SetBy::Vesa, 0x100, "0x100", ModeKind::Graphics, 640, 400, 256, 0x13, kSvga, Palette::Dac256,
     16},
    {SetBy::Vesa, 0x101, "0x101", ModeKind::Graphics, 640, 480, 256, 0x13, kSvga, Palette::Dac256,
     16},
    {SetBy::Vesa, 0x103, "0x103", ModeKind::Graphics, 800, 600, 256, 0x13, kSvga, Palette::Dac256,
     16},
    {SetBy::Vesa, 0x105, "0x105", ModeKind::Graphics, 1024, 768, 256, 0x13, kSvga, Palette::Dac256,
     16},
    {SetBy::Vesa, 0x107, "0x107", ModeKind::Graphics, 1280, 1024, 256, 0x13, kSvga, Palette::Dac256,
     16},
    // The mode byte stays 7: the Hercules card is programmed behind the BIOS.
    {SetBy::Hercules, 0, "hgraph", ModeKind::Graphics, 720, 348, 2, 0x07, kHerc, Palette::Two, 14},
}};

constexpr const ModeRow* FindMode(SetBy set_by, uint16_t number) {
  for (const ModeRow& row : kModes) {
    if (row.set_by == set_by && row.number == number && row.profiles != 0) {
      return &row;
    }
  }
  return nullptr;
}

// The EGA's 64 colours as 6-bit DAC components: bits 0-2 are blue, green,
// red at two thirds, bits 3-5 the same at one third.
constexpr Rgb6 EgaColour(int code) {
  auto level = [code](int high, int low) {
    return static_cast<uint8_t>(((code >> high) & 1) * 0x2A + ((code >> low) & 1) * 0x15);
  };
  return Rgb6{level(2, 5), level(1, 4), level(0, 3)};
}

// The VGA BIOS default DAC of the 256-colour modes: 16 CGA colours, 16
// greys, nine runs of 24 hues (high, medium, low saturation at three
// intensities), then 8 blacks.
inline constexpr std::array<uint8_t, 16> kDefaultGreys = {
    0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// Per run: the five component steps from the low level to the high one.
inline constexpr std::array<std::array<uint8_t, 5>, 9> kHueSteps = {{
    {0x00, 0x10, 0x1F, 0x2F, 0x3F},
    {0x1F, 0x27, 0x2F, 0x37, 0x3F},
    {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C},
    {0x0E, 0x11, 0x15, 0x18, 0x1C},
    {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10},
    {0x08, 0x0A, 0x0C, 0x0E, 0x10},
    {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
}};

// CGA colour order in 6-bit components (brown has its half green).
inline constexpr std::array<Rgb6, 16> kCgaColours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x2A},
    {0x00, 0x2A, 0x00},
    {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00},
    {0x2A, 0x00, 0x2A},
    {0x2A, 0x15, 0x00},
    {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15},
    {0x15, 0x15, 0x3F},
    {0x15, 0x3F, 0x15},
    {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15},
    {0x3F, 0x15, 0x3F},
    {0x3F, 0x3F, 0x15},
    {0x3F, 0x3F, 0x3F},
}};

constexpr std::array<Rgb6, 256> MakeDefaultDac256() {
  std::array<Rgb6, 256> dac{};
  for (int i = 0; i < 16; ++i) {
    dac[i] = kCgaColours[i];
    dac[16 + i] = Rgb6{kDefaultGreys[i], kDefaultGreys[i], kDefaultGreys[i]};
  }
  int index = 32;
  for (const auto& s : kHueSteps) {
    // Around the wheel: blue, magenta, red, yellow, green, cyan, back to blue.
    const uint8_t lo = s[0];
    const uint8_t hi = s[4];
    for (int k = 0; k < 24; ++k) {
      const int phase = k / 4;
      const int step = k % 4;
      const uint8_t up = s[step];
      const uint8_t down = s[4 - step];
      Rgb6 c{};
      switch (phase) {
        case 0:
          c = {up, lo, hi};
          break;  // blue -> magenta: red rises
        case 1:
          c = {hi, lo, down};
          break;  // magenta -> red: blue falls
        case 2:
          c = {hi, up, lo};
          break;  // red -> yellow: green rises
        case 3:
          c = {down, hi, lo};
          break;  // yellow -> green: red falls
        case 4:
          c = {lo, hi, up};
          break;  // green -> cyan: blue rises
        default:
          c = {lo, down, hi};
          break;  // cyan -> blue: green falls
      }
      dac[index++] = c;
    }
  }
  return dac;  // 248..255 stay black
}

inline constexpr std::array<Rgb6, 256> kDefaultDac256 = MakeDefaultDac256();

// Default palette registers per Palette kind (6-bit EGA colour codes).
constexpr std::array<uint8_t, 16> DefaultPaletteRegisters(Palette palette) {
  switch (palette) {
    case Palette::Cga4a:
      return {0x00, 0x3B, 0x3D, 0x3F, 0x00, 0x3B, 0x3D, 0x3F,
              0x00, 0x3B, 0x3D, 0x3F, 0x00, 0x3B, 0x3D, 0x3F};
    case Palette::Cga4b:
      return {0x00, 0x3B, 0x3C, 0x3F, 0x00, 0x3B, 0x3C, 0x3F,
              0x00, 0x3B, 0x3C, 0x3F, 0x00, 0x3B, 0x3C, 0x3F};
    case Palette::Two:
      return {0x00, 0x3F, 0x00, 0x3F, 0x00, 0x3F, 0x00, 0x3F,
              0x00, 0x3F, 0x00, 0x3F, 0x00, 0x3F, 0x00, 0x3F};
    case Palette::EgaMono:
      // Index bits 0 and 2 (planes 0 and 2) pick black, grey, black, white.
      return {0x00, 0x07, 0x00, 0x07, 0x00, 0x3F, 0x00, 0x3F,
              0x00, 0x07, 0x00, 0x07, 0x00, 0x3F, 0x00, 0x3F};
    case Palette::MonoText:
      return {0x00, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
              0x38, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    case Palette::Dac256:
      return {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
              0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    case Palette::Ega16:
    case Palette::Grey16:
      break;
  }
  return {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
}

}  // namespace pc::video
