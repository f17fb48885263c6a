// Headless sessions of vortread for the tests: a fresh directory holding the
// manual, a script of keys built step by step (one second apart in virtual
// time), snapshots between the steps, and the screen read back as rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "tests/support/support.h"

namespace vortread_test {

// "line 0\r\nline 1\r\n..." with `count` lines, CR LF after each.
std::string NumberedLines(int count);
std::string LineText(int slot);

class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& Dir() const { return dir_.path(); }
  void WriteFile(std::string_view name, std::string_view bytes) const;
  std::string ReadFile(std::string_view name) const;
  void Manual(std::string_view bytes) const { WriteFile("vortelle.doc", bytes); }
  // Printer output into a file of the directory, or a fault form "fault:paper:N".
  void PrinterToFile();
  std::string Printed() const { return ReadFile("printed.out"); }
  void Printer(std::string_view form);

  // One second later: these key names (script form, blank-separated).
  void Keys(std::string_view names);
  // One second later: the characters of `text` as keys (at most 15 a step).
  void Type(std::string_view text);
  // Lets `seconds` pass before the next step (or the end of the run), for
  // work that costs more virtual time than a step (a huge manual, a long print).
  void Wait(double seconds) { time_ += seconds; }
  // Half a second after the last step: a text snapshot. Returns its number.
  int Snap();

  host::HeadlessRun Run(host::ProgramEntry entry);
  host::HeadlessRun Run();
  // The 25 rows of snapshot `index`, UTF-8, trailing blanks dropped.
  std::vector<std::string> Screen(int index) const;

  pc::Settings settings;

 private:
  void Add(double time, std::string_view command);
  support::TempDir dir_;
  std::string script_;
  double time_ = 0;
  int snaps_ = 0;
};

// The 25 rows of the machine's text screen as bytes, trailing blanks dropped.
std::vector<std::string> Rows(const pc::Machine& machine);

}  // namespace vortread_test
