// ASMKIT's PCX routines: the header query and the decoder that draws a
// picture into the current graphics mode.
//
// Any version, any number of planes and any bits per pixel are read. The
// pixel value of a picture is made of its planes, plane 0 in the lowest
// bits. The decoder draws from the top-left corner of the screen, clipped,
// and loads the picture's palette: a 16-colour picture's header palette
// (version 2 or later) into the EGA palette registers, a 256-colour
// picture's 768-byte trailer (components / 4) into the DAC. In a two-colour
// mode, pixels of value 0 stay dark and all others light.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace asmkit {

// Results of pcxinfo and loadpcx.
namespace pcx_status {
inline constexpr int16_t kDone = 0;
inline constexpr int16_t kCannotOpen = 1;    // the DOS open failed
inline constexpr int16_t kNotPcx = -1;       // no 128-byte header, or byte 0 not 10
inline constexpr int16_t kTruncated = -2;    // the image data ends early
inline constexpr int16_t kNoPalette = -3;    // 256 colours without the 768-byte trailer
inline constexpr int16_t kUnsupported = -4;  // no pixels to decode (0 bits, 0 bytes a line)
}  // namespace pcx_status

// From the 128-byte header of `file`: hdpi and vdpi (words at 12 and 14),
// colours = 2 to the power of (bits per pixel x planes) as a 16-bit number
// (0 when that power passes 16 bits), planes (byte 65), width = Xmax - Xmin
// + 1 and height = Ymax - Ymin + 1 in 16-bit arithmetic. Status kDone when
// the header was read and byte 0 is 10.
void pcxinfo(pc::Machine& machine, std::string_view file, int16_t* hdpi, int16_t* vdpi,
             int16_t* colours, int16_t* planes, int16_t* width, int16_t* height, int16_t* status);

// Decodes `file` onto the screen of the current mode (nothing is drawn in a
// text mode). A palette or data fault leaves what was decoded on the screen.
void loadpcx(pc::Machine& machine, std::string_view file, int16_t* status);

// The 6-bit EGA colour code (bits 0-2 blue, green, red at two thirds, bits
// 3-5 the same at one third) of an 8-bit colour, each component / 64 giving
// its level 0 to 3.
uint8_t EgaColourCode(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace asmkit
