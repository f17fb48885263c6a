// One headless PC for a fuzz target, kept for the whole run, and a file in
// its DOS directory holding the current input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "pc/settings.h"

namespace vortmix_fuzz {

// One machine per profile (the default: svga), all in one DOS directory.
pc::Machine& Machine(pc::Profile profile = pc::Profile::Svga);
// Writes the input as the DOS file `name` in the machine's directory.
void WriteInput(const std::string& name, const uint8_t* data, size_t size);

}  // namespace vortmix_fuzz
