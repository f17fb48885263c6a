// The SVGA kit: 256-colour modes up to 1280 x 1024, palette, plain and
// shaded lines, PCX files, and the hardware queries, over the emulated PC.
//
// Results follow the kit's conventions: 1 done, 0 not possible or cannot
// open, negative for a bad file or rectangle. Drawing goes straight into the
// frame buffer and charges the machine once per line.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/line.h"
#include "pc/machine.h"
#include "vort/svgakit/pcx.h"

namespace svgakit {

// Raster operations of KitLine and KitPcxShow.
inline constexpr int16_t kOpSet = 1;
inline constexpr int16_t kOpXor = 2;
inline constexpr int16_t kOpAnd = 3;
inline constexpr int16_t kOpOr = 4;

class SvgaKit {
 public:
  explicit SvgaKit(pc::Machine& machine) : m_(machine) {}

  // ---- hardware queries -----------------------------------------------------
  int16_t KitCpuType();
  int16_t KitChipset();
  int16_t KitVideoMemory();
  int16_t KitMouseReset();
  void KitMouseInfo(int16_t* major, int16_t* minor, int16_t* type, int16_t* irq);
  int16_t KitJoystick();
  int16_t KitXmsInfo(int16_t* kb, int16_t* handles);

  // ---- modes ----------------------------------------------------------------
  void KitTextMode();
  int16_t KitMode320x200();
  int16_t KitMode640x400();
  int16_t KitMode640x480();
  int16_t KitMode800x600();
  int16_t KitMode1024x768();
  int16_t KitMode1280x1024();
  int16_t KitGetVideoMode();
  void KitSetVideoMode(int16_t mode);
  int16_t KitMaxX() const { return max_x_; }
  int16_t KitMaxY() const { return max_y_; }
  int16_t KitSetViewport(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  // Hardware entries first .. last from bytes 3 x first on (6-bit values).
  void KitSetPalette(std::span<const uint8_t, 768> palette, int16_t first, int16_t last);

  // ---- drawing --------------------------------------------------------------
  void KitLine(int16_t operation, int16_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  void KitShadedLine(int16_t bits, int16_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

  // ---- PCX files ------------------------------------------------------------
  // 1; 0 cannot open; -1 not manufacturer 10 version 5 (or over 8 bits per
  // pixel); -2 not run-length; -3 no byte 12 before the last 768 bytes.
  int16_t KitPcxInfo(std::string_view name, int16_t* width, int16_t* height, int16_t* colours,
                     Palette* palette);
  // 1; 0 cannot open; -1, -2 as KitPcxInfo.
  int16_t KitPcxShow(int16_t operation, int16_t x, int16_t y, std::string_view name);
  // 1 written; 0 not created (or not every byte written); -1 rectangle not
  // inside the viewport or empty. The file appears only when whole.
  int16_t KitPcxSave(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view name);

 private:
  int16_t TakeMode(bool took, int width, int height);
  gfx::Canvas Screen();

  pc::Machine& m_;
  int16_t max_x_ = 0;
  int16_t max_y_ = 0;
  gfx::Rect viewport_{};
  // The frame buffer as of the last mode set seen.
  uint64_t generation_ = ~uint64_t{0};
  gfx::Canvas screen_{};
};

}  // namespace svgakit
