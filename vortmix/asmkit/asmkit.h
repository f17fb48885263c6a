// ASMKIT: the drawing kit of vortmix and vortherc over the emulated PC.
//
// Mode setting (Hercules, BIOS modes, unchained VGA, SVGA 256 colours),
// colour and draw mode, clipped lines, screen clearing, the processor and
// EGA/VGA queries and the seconds delay. The kit follows the BIOS video mode
// by itself: a mode set behind its back (Machine::SetVideoMode) is picked up
// at the next drawing call, which takes that mode's geometry, clips to the
// whole screen and sets the drawing colour to 7; the draw mode is kept.
// The PCX routines pcxinfo and loadpcx are declared in asmkit/pcx.h.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace asmkit {

class Kit {
 public:
  explicit Kit(pc::Machine& machine) : machine_(machine) {}

  // Hercules 720 x 348 x 2 graphics, page 0, cleared.
  void hgraph();
  // Sets BIOS video mode `mode` (106 = 6Ah, 800 x 600 x 16).
  void screenmode(int16_t mode);
  // Unchained 256-colour VGA: 1 = 320 x 240, 2 = 320 x 400, 3 = 360 x 480.
  void vga13x(int16_t variant);
  // 0 = 640 x 400 x 256 (VESA mode 100h); nothing when the adapter lacks it.
  void svga256(int16_t variant);
  // Colour of the following lines (low byte).
  void gcolor(int16_t colour);
  // 1: lines set pixels to the drawing colour; -1: lines draw colour 0.
  void setdrawmode(int16_t mode);
  // Line between the two points, both included, clipped to the screen.
  void drawline(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  // The whole screen cleared to colour 0.
  void gclear();
  // 0 = 8086/8088, 1 = 80186/80188, 2 = 80286, 3 = 80386, 4 = 80486 or later.
  void getcpu(int16_t* cpu) const;
  // EGA/VGA query: memory in KB, 0 when no EGA or VGA answers.
  void isevga(int16_t* monitor, int16_t* adapter, int16_t* memory) const;
  // Waits n x 18 changes of the BIOS tick counter; keys are not read.
  void delay(uint16_t n);

  // Takes the geometry of the current BIOS mode when it changed since the
  // last call (colour back to 7). Every drawing routine starts with it.
  void Follow();
  pc::Machine& machine() { return machine_; }
  int16_t colour() const { return colour_; }
  int16_t draw_mode() const { return draw_mode_; }
  // The pixel value a line gets: 0 when erasing, 1 when drawing in a
  // two-colour mode, else the colour masked to the mode's colour count.
  uint8_t PixelValue() const;
  // Pixels touched by lines since the kit was made.
  uint64_t PixelsDrawn() const { return pixels_drawn_; }

 private:
  pc::Machine& machine_;
  uint64_t generation_ = UINT64_MAX;  // mode generation last followed
  int16_t colour_ = 7;
  int16_t draw_mode_ = 1;
  uint8_t mask_ = 0xFF;  // pixel bits the mode keeps
  uint64_t pixels_drawn_ = 0;
};

// The pixel bits a mode of `colours` colours keeps; mode 0Fh keeps planes
// 0 and 2 of its four.
uint8_t ColourMask(int colours, uint8_t bios_mode);

}  // namespace asmkit
