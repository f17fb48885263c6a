// What every fuzz target of the programs shares: one scratch DOS directory
// for the process (on a memory file system where there is one, removed at
// exit), and a headless run of a program with keys taken from the input,
// bounded in virtual time.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/settings.h"

namespace fuzz {

// The process's scratch directory: under $TMPDIR, else /dev/shm, else /tmp.
// It and everything in it go when the process exits normally; the quickstart
// step runs each target with TMPDIR in a folder of its own that it removes
// whatever happens.
const std::string& Directory();
// Writes (replacing) or removes a file of the scratch directory.
void WriteFile(std::string_view name, std::string_view bytes);
void WriteFile(std::string_view name, const uint8_t* data, size_t size);
void RemoveFile(std::string_view name);
// Sets the times of the scratch directory a minute back, as for a folder
// not changed lately: its listing is then kept between lookups from the
// first input on, as it is later in a run.
void SettleDirectory();
// Copies a file of the package's folder into the scratch directory.
void CopyPackageFile(std::string_view name);
std::string ReadFile(std::string_view name);

// Keys from the input: each takes two bytes, the key (a character, or a
// named key with a modifier) and the gap before it in steps of `step_us`.
// At most `max_keys`; they start at `start_us`.
std::vector<host::ScriptCommand> TakeKeys(FuzzedDataProvider& input, size_t max_keys,
                                          int64_t start_us, int64_t step_us);
// The common shape of a program target's input, read from its end: a byte
// of options, the number of keys (at most `max_keys`), two bytes a key
// (TakeKeys); what comes before all that is the file or text under test.
// A seed is the file followed by the bytes 0 (keys) and the options.
struct ProgramInput {
  uint8_t options = 0;
  std::vector<host::ScriptCommand> keys;
  std::string file;
};
ProgramInput SplitInput(const uint8_t* data, size_t size, size_t max_keys, int64_t start_us,
                        int64_t step_us);

// A key as the script would have it: Enter, Esc, F1, ..., or a character.
pc::Key NamedKey(std::string_view name);
host::ScriptCommand KeysAt(int64_t time_us, std::vector<pc::Key> keys);

struct RunOptions {
  std::vector<std::string> args;
  std::vector<host::ScriptCommand> script;
  pc::Profile profile = pc::Profile::Svga;
  // The machine in full; the profile's defaults when not given.
  std::optional<pc::MachineConfig> machine;
  pc::PrinterConfig printer;
  // The run is stopped ("off") at this virtual time.
  int64_t stop_us = 2000000;
  // When not 0, the run also stops once this much of its virtual time has
  // gone on work rather than on waits: a long stop then serves inputs that
  // pause (a held picture, a delay) without a long run of those that never
  // do.
  int64_t busy_us = 0;
  // Pixels a second. Targets that draw patterns make it slow, so that a
  // short virtual time draws few pixels (a text cell counts as 64).
  uint64_t speed = 1500000;
  // Keep the text screen's rows in the result.
  bool want_rows = false;
};

struct RunResult {
  int exit_code = 0;
  std::vector<uint8_t> printed;
  // Text modes: the rows of the screen as code-page-437 bytes, trailing
  // blanks dropped.
  std::vector<std::string> rows;
};

// Runs the program headlessly in the scratch directory until it ends or
// the stop time comes.
RunResult Run(host::ProgramEntry entry, RunOptions options);

// A small PCX picture (version 5, run-length encoded) of `planes` planes
// of `bits` bits, with the 256-colour trailer when `bits` is 8.
std::string SmallPcx(int width, int height, int bits, int planes);

// Ends the process with a message when `ok` is false: a property of the
// target does not hold.
void Check(bool ok, const char* what);

}  // namespace fuzz
