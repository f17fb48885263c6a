// The kit's PCX routines on arbitrary file contents, in a mode picked by
// the first byte: no header value may make them write outside the screen
// or read outside the file.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/vortmix/fuzz_machine.h"
#include "vortmix/asmkit/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // text, CGA 4 and 2 colours, EGA, VGA 16 and 256 colours, Hercules
  constexpr std::array<int, 8> kModes = {0x03, 0x04, 0x06, 0x0D, 0x10, 0x12, 0x13, -1};
  const int mode = kModes[data[0] % kModes.size()];
  pc::Machine& m = vortmix_fuzz::Machine(mode < 0 ? pc::Profile::Hercules : pc::Profile::Svga);
  if (mode < 0) {
    m.SetHerculesGraphics();
  } else {
    m.SetVideoMode(static_cast<uint8_t>(mode));
  }
  vortmix_fuzz::WriteInput("FUZZ.PCX", data + 1, size - 1);
  int16_t v[7] = {};
  asmkit::pcxinfo(m, "FUZZ.PCX", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  int16_t status = 0;
  asmkit::loadpcx(m, "FUZZ.PCX", &status);
  return 0;
}
