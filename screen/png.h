// PNG files of rendered frames.
#pragma once

#include <cstdint>
#include <vector>

namespace screen {

struct Frame;

// A PNG of the frame's RGB pixels; empty when it cannot be compressed.
std::vector<uint8_t> EncodePng(const Frame& frame);

}  // namespace screen
