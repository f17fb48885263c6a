// The launcher's host options in front of any command line, laid over an
// environment map, and the settings read from that map as a run reads them.
// The DOS tail starts inside the line; an error is one plain line that
// names the option when the value came from one; a window id reads back;
// the settings of the options are the last given of each.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/launch/options.h"
#include "pc/plain_text.h"
#include "pc/settings.h"

namespace {

bool OneLine(std::string_view text) {
  return !text.empty() && text.find('\n') == std::string_view::npos;
}

// An argument: often an option's name (with a value, an '=' or one
// hyphen), sometimes anything.
std::string Argument(FuzzedDataProvider& input) {
  const auto& options = host::SettingOptions();
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {
      const auto& option = options[input.ConsumeIntegralInRange<size_t>(0, options.size() - 1)];
      return "--" + std::string(option.name);
    }
    case 1: {
      const auto& option = options[input.ConsumeIntegralInRange<size_t>(0, options.size() - 1)];
      return (input.ConsumeBool() ? "-" : "--") + std::string(option.name) + "=" +
             input.ConsumeRandomLengthString(24);
    }
    case 2:
      return input.PickValueInArray<std::string>(
          {"--help", "--version", "--root", "--window-id", "--args", "--", "-h", "-root"});
    case 3:
      return input.PickValueInArray<std::string>(
          {"0x1c00012", "4194322", "0", "0x", "0x100000000", "4294967295", "-1", " 12", "12 "});
    default:
      return input.ConsumeRandomLengthString(32);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> args;
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, 8);
  for (size_t i = 0; i < count; ++i) {
    args.push_back(Argument(input));
  }
  pc::Environment environment;
  const auto& options = host::SettingOptions();
  for (int i = input.ConsumeIntegralInRange<int>(0, 4); i > 0; --i) {
    const auto& option = options[input.ConsumeIntegralInRange<size_t>(0, options.size() - 1)];
    environment[std::string(option.variable)] = input.ConsumeRandomLengthString(24);
  }

  // Every line said goes through the one filter: what it gives is plain,
  // and plain text passes it as it is.
  for (const std::string& arg : args) {
    const std::string plain = pc::PlainText(arg);
    for (size_t i = 0; i < plain.size(); ++i) {
      const auto byte = static_cast<uint8_t>(plain[i]);
      fuzz::Check(byte >= 0x20 && byte != 0x7F &&
                      !(byte >= 0x80 && byte < 0xC0 && i > 0 &&
                        static_cast<uint8_t>(plain[i - 1]) == 0xC2 && byte < 0xA0),
                  "a control byte through the filter");
    }
    fuzz::Check(pc::PlainText(plain) == plain, "plain text changed by the filter");
  }

  const host::HostOptions parsed = host::ParseHostOptions(args);
  const host::HostOptions again = host::ParseHostOptions(args);
  fuzz::Check(parsed.action == again.action && parsed.dos_start == again.dos_start &&
                  parsed.settings == again.settings && parsed.error == again.error,
              "the same line read twice reads differently");
  fuzz::Check(parsed.dos_start <= args.size(), "the DOS tail starts past the line");
  if (parsed.action == host::HostOptions::Action::Error) {
    fuzz::Check(OneLine(parsed.error), "an option error is not one line");
    return 0;
  }
  if (parsed.action != host::HostOptions::Action::Run) {
    return 0;
  }
  if (parsed.window_target == pc::WindowTarget::Id) {
    uint64_t id = 0;
    fuzz::Check(parsed.window_id != 0 && parsed.window_id <= 0xFFFFFFFFu,
                "a window id of no window");
    fuzz::Check(
        host::ParseWindowId(std::to_string(parsed.window_id), &id) && id == parsed.window_id,
        "a window id does not read back");
  }
  std::map<std::string, std::string> last;
  for (const auto& [variable, value] : parsed.settings) {
    bool known = false;
    for (const auto& option : options) {
      known = known || option.variable == variable;
    }
    fuzz::Check(known, "an option sets a variable no option has");
    fuzz::Check(!last.contains(variable), "a variable given twice in the settings");
    last[variable] = value;
  }
  for (const auto& [variable, value] : parsed.settings) {
    environment[variable] = value;
  }
  for (const auto& [variable, value] : environment) {
    if (value.find('\0') != std::string::npos) {
      return 0;  // no environment holds a NUL
    }
  }
  pc::HostDefaults defaults;
  defaults.window_available = input.ConsumeBool();
  defaults.tty = input.ConsumeBool();
  std::string error;
  const auto settings = pc::Settings::FromEnvironment(environment, defaults, &error);
  if (!settings) {
    const std::string said = host::NameTheOption(error, parsed);
    fuzz::Check(OneLine(said), "a settings error is not one line");
    const size_t colon = error.find(':');
    fuzz::Check(colon != std::string::npos && error.starts_with("VORTELLE_"),
                "a settings error names no variable");
    const std::string variable = error.substr(0, colon);
    if (last.contains(variable)) {
      fuzz::Check(said.starts_with("--"), "an error of a value from an option names the variable");
    }
  }
  return 0;
}
