// A picture of colour indexes, as the palette-based outputs take it.
#pragma once

#include <cstdint>
#include <vector>

namespace screen {

// Colour indexes into a palette of at most 256 entries. Graphics modes
// give the adapter's pixel values and their shown colours; a text screen
// is its rendered frame in the 16 colours of the attribute controller.
struct IndexedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;    // row-major
  std::vector<uint32_t> palette;  // 0x00RRGGBB; every pixel value has an entry
};

}  // namespace screen
