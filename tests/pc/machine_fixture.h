// A machine on a headless host, for tests that call the PC directly.
#pragma once

#include <string>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "tests/support/support.h"

namespace pctest {

inline std::vector<host::ScriptCommand> Script(const std::string& text) {
  std::vector<host::ScriptCommand> commands;
  std::string error;
  if (!host::ParseScript(text, &commands, &error)) {
    throw std::invalid_argument(error);
  }
  return commands;
}

struct MachineFixture {
  explicit MachineFixture(const support::SettingsSpec& spec = {},
                          std::vector<std::string> args = {})
      : host(Script(spec.script)), machine(support::MakeSettings(spec), std::move(args), host) {}
  host::HeadlessHost host;
  pc::Machine machine;
};

}  // namespace pctest
