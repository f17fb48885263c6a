// vortherc: the sweep pattern on a Hercules card, 720 x 348 x 2.
#pragma once

#include "pc/machine.h"
#include "vortmix/common.h"

namespace vortherc {

struct Vortherc : vortmix::Common {
  explicit Vortherc(pc::Machine& m) : Common(m) {}
  bool HerculesPresent = false;
};

// Whether the active display is a monochrome adapter whose status port
// changes: a Hercules graphics card.
bool HerculesCheck(Vortherc& vh);
// The program: the check, the message or the pattern until a key.
void VorthercMain(pc::Machine& machine);

}  // namespace vortherc
