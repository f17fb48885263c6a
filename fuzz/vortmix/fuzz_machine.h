// One headless PC for a fuzz target, kept for the whole run, and a file in
// its DOS directory holding the current input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "pc/settings.h"
#include "vortmix/vortmix.h"

namespace vortmix_fuzz {

// One machine per profile (the default: svga), all in one DOS directory.
pc::Machine& Machine(pc::Profile profile = pc::Profile::Svga);
// Writes the input as the DOS file `name` in the machine's directory.
void WriteInput(const std::string& name, const uint8_t* data, size_t size);

// The program's state made afresh for `machine`, in the same storage each
// time (a new allocation of its size each input costs more than the input).
vortmix::Vortmix& FreshState(pc::Machine& machine);

}  // namespace vortmix_fuzz
