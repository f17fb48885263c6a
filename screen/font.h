// The 8 x 16 text-mode font the screen is drawn with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace screen {

// A PSF font of 256 glyphs, 8 pixels wide.
struct Font {
  int height = 16;
  std::vector<uint8_t> glyphs;  // 256 * height bytes, one row a byte, bit 7 leftmost
  // Reads a PSF1 or PSF2 file, gzip-compressed or not. False with *error set.
  static bool Load(const std::string& path, Font* font, std::string* error);
};

}  // namespace screen
