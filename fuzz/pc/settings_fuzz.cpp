// The VORTELLE_* settings: up to eight variables from the input (a line
// each: a byte picking the variable, then its value), read as a run reads
// them. A refused setting names its variable and shows the value without a
// control byte; an accepted one parses the same when read on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/common/harness.h"
#include "pc/settings.h"

namespace {

// Every variable a run reads, and a few that only some builds know.
constexpr const char* kNames[] = {
    "VORTELLE_DISPLAY", "VORTELLE_MACHINE", "VORTELLE_CLOCK",  "VORTELLE_SPEED",
    "VORTELLE_PRINTER", "VORTELLE_SCRIPT",  "VORTELLE_LIMIT",  "VORTELLE_SNAPSHOT",
    "VORTELLE_LOG",     "VORTELLE_SCALE",   "VORTELLE_ASPECT", "VORTELLE_RECORD",
    "VORTELLE_COLOURS", "VORTELLE_PIXELS",  "VORTELLE_APPEND", "VORTELLE_CPU",
};

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) {
    return 0;
  }
  pc::Environment environment;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string machine_value;
  bool machine_set = false;
  size_t start = 0;
  for (int i = 0; i < 8 && start < text.size(); ++i) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) {
      continue;
    }
    const size_t pick = static_cast<uint8_t>(line[0]) % std::size(kNames);
    const std::string value(line.substr(1));
    if (value.find('\0') != std::string::npos) {
      continue;  // no environment holds a NUL
    }
    environment[kNames[pick]] = value;
    if (pick == 1) {
      machine_value = value;
      machine_set = true;
    }
  }
  std::string error;
  pc::HostDefaults defaults;
  defaults.window_available = (data[0] & 1) != 0;
  defaults.tty = (data[0] & 2) != 0;
  const auto settings = pc::Settings::FromEnvironment(environment, defaults, &error);
  if (!settings) {
    fuzz::Check(error.find("VORTELLE_") != std::string::npos, "an error names no variable");
    fuzz::Check(!HasControlByte(error), "an error line holds a control byte");
    return 0;
  }
  fuzz::Check(settings->limit_seconds >= 0, "a negative limit");
  if (machine_set && !machine_value.empty()) {
    std::string again_error;
    const auto again = pc::MachineConfig::Parse(machine_value, &again_error);
    fuzz::Check(again.has_value(), "a machine accepted in the environment is refused alone");
    fuzz::Check(again->profile == settings->machine.profile &&
                    again->cpu == settings->machine.cpu &&
                    again->vram_kb == settings->machine.vram_kb &&
                    again->chipset == settings->machine.chipset,
                "a machine parses differently alone");
  }
  if (settings->clock_hundredths) {
    fuzz::Check(*settings->clock_hundredths < 8640000u, "a clock past midnight");
    const uint32_t h = *settings->clock_hundredths;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02u:%02u:%02u.%02u", h / 360000, h / 6000 % 60,
                  h / 100 % 60, h % 100);
    fuzz::Check(pc::ParseClock(clock) == h, "a clock does not read back");
  }
  return 0;
}
