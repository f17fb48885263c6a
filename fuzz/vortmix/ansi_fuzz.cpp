// The ANSI renderer on arbitrary lines: directly (lines of any length) and
// through the display of a file, which also loads and cuts the lines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/vortmix/fuzz_machine.h"
#include "vortmix/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::Machine& m = vortmix_fuzz::Machine();
  vortmix::Vortmix* vm = &vortmix_fuzz::FreshState(m);
  vortmix::TextMode3(*vm);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    vortmix::RenderLine(*vm, text.substr(start, end - start));
    start = end + 1;
  }
  vortmix_fuzz::WriteInput("FUZZ.ANS", data, size);
  vm->TextFileName = "FUZZ.ANS";
  vortmix::AnsiDisplay(*vm);
  return 0;
}
