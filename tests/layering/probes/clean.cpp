// What a program may do: everything through the machine.
#include <string>

#include "pc/machine.h"

int ProbeClean(pc::Machine& machine) {
  uint16_t handle = 0;
  const uint16_t error = machine.Open("PROBE.TXT", pc::Access::Read, &handle);
  return error + static_cast<int>(machine.Ticks()) + static_cast<int>(std::string("x").size());
}
