// The show's script loading and the parsing of every line it loads.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/vortmix/fuzz_machine.h"
#include "vortmix/show.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::Machine& m = vortmix_fuzz::Machine();
  vortmix_fuzz::WriteInput("FUZZ.SCR", data, size);
  // A new state for each input, so no lines of an earlier script remain in it.
  vortmix::Vortmix* vm = &vortmix_fuzz::FreshState(m);
  uint16_t handle = 0;
  if (m.Open("FUZZ.SCR", pc::Access::Read, &handle) != pc::dos_error::kNone) {
    return 0;
  }
  vortmix::LoadScript(*vm, handle);
  m.Close(handle);
  if (vm->ScriptCount < 0 || vm->ScriptCount >= vortmix::kScriptEntries) {
    __builtin_trap();
  }
  for (int i = 0; i <= vm->ScriptCount; ++i) {
    const vortmix::Str80& line = vm->ScriptLines[static_cast<size_t>(i)];
    for (const size_t column : {size_t{18}, size_t{19}}) {
      const vortmix::DisplayArgument a = vortmix::ParseDisplayArgument(line.From(column));
      // A name is part of its line and cannot be longer than it.
      if (a.name.size() > line.size()) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
