// One headless PC for a fuzz target, kept for the whole run, and a file in
// its DOS directory holding the current input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace vortmix_fuzz {

pc::Machine& Machine();
// Writes the input as the DOS file `name` in the machine's directory.
void WriteInput(const std::string& name, const uint8_t* data, size_t size);

}  // namespace vortmix_fuzz
