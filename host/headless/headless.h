// The headless host: no screen, a virtual clock, and VORTELLE_SCRIPT's
// timed keys, snapshots and "off".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/settings.h"

namespace host {

// One script command: at `time_us`, keys to push, a snapshot, or off.
struct ScriptCommand {
  enum class Kind : uint8_t { Keys, Snap, Off };
  int64_t time_us = 0;
  Kind kind = Kind::Keys;
  std::vector<pc::Key> keys;
  std::string path;
};

// Parses VORTELLE_SCRIPT text. False with *error naming the bad command.
bool ParseScript(std::string_view text, std::vector<ScriptCommand>* commands, std::string* error);

class HeadlessHost : public pc::Host {
 public:
  explicit HeadlessHost(std::vector<ScriptCommand> script);
  // A new script from its start, for a machine powered on again.
  void Restart(std::vector<ScriptCommand> script);
  bool UsesVirtualTime() const override { return true; }
  void Service(pc::Machine& machine, int64_t now_us) override;
  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override;
  int64_t NextEventTime() const override;

 private:
  std::vector<ScriptCommand> script_;
  size_t next_ = 0;
};

// A whole headless run inside the calling process, for tests: the program
// runs to its end (or the limit) and the machine is kept for inspection.
struct HeadlessRun {
  int exit_code = 0;
  std::string final_text;  // what would go to standard output
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<pc::Machine> machine;
};

using ProgramEntry = void (*)(pc::Machine& machine);

// `settings.script` is parsed as VORTELLE_SCRIPT; display is forced to
// headless. A bad script gives exit code 2 and the error in final_text.
HeadlessRun RunHeadless(ProgramEntry entry, std::vector<std::string> args, pc::Settings settings);

}  // namespace host
