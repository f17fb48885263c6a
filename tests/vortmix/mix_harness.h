// Small helpers for the vortmix and vortherc tests: headless settings, a
// machine to call routines on directly, runs of a program entry, and the
// modes a run set.
#pragma once

#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/settings.h"

namespace mixtest {

// Headless settings for `profile`, drawing at full speed, clock at 12:00.
inline pc::Settings Headless(pc::Profile profile, std::string script = "") {
  pc::Settings settings;
  settings.machine = pc::MachineConfig::ForProfile(profile);
  settings.display = pc::Display::Headless;
  settings.speed = 0;
  settings.clock_hundredths = 12u * 360000u;
  settings.script = std::move(script);
  return settings;
}

// A machine with no script, for calling routines directly.
struct Bench {
  explicit Bench(pc::Settings s) : settings(std::move(s)), machine(settings, {}, headless) {}
  explicit Bench(pc::Profile profile) : Bench(Headless(profile)) {}
  pc::Settings settings;
  host::HeadlessHost headless{{}};
  pc::Machine machine;
};

// The modes the run set, in order, as the log names them: "0x12 640x480x16".
inline std::vector<std::string> ModesSet(const pc::Machine& machine) {
  std::vector<std::string> modes;
  for (const std::string& line : machine.LogLines()) {
    const size_t at = line.find(" mode ");
    if (at != std::string::npos) {
      modes.push_back(line.substr(at + 6));
    }
  }
  return modes;
}

}  // namespace mixtest

namespace mixtest {

// Virtual time of the run's "exit" log line, or -1.
inline double ExitTime(const pc::Machine& machine) {
  for (const std::string& line : machine.LogLines()) {
    const size_t at = line.find(" exit ");
    if (at != std::string::npos) {
      return std::stod(line.substr(0, at));
    }
  }
  return -1;
}

// The text of row `row` of the text screen, full width.
inline std::string Row(const pc::Machine& machine, int row) {
  std::string text;
  for (int column = 0; column < machine.TextColumns(); ++column) {
    text += static_cast<char>(machine.Cell(row, column).ch);
  }
  return text;
}

}  // namespace mixtest
