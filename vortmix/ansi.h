// The ANSI renderer's line splitting, open to the tests and the fuzzer.
#pragma once

#include <string_view>

#include "vortmix/vortmix.h"

namespace vortmix {

// Splits one line into tokens (each starts at the line's start or at an
// ESC) and carries out every token in order; nothing is output between
// lines.
void RenderLine(Vortmix& vm, std::string_view line);

}  // namespace vortmix
