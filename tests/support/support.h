// Helpers for the tests of every program: temporary directories with files,
// settings for headless runs, reading the screen and snapshots back, and
// running a built executable as a child process.
//
// Typical in-process run:
//
//   support::TempDir dir;
//   dir.Write("vortelle.doc", "line one\r\nline two\r\n");
//   pc::Settings settings = support::MakeSettings({.script = "1 key F2; 5 key Esc; 6 off",
//                                                  .dos_directory = dir.path()});
//   host::HeadlessRun run = host::RunHeadless(Entry, {}, settings);
//   EXPECT_EQ(support::ScreenRow(*run.machine, 0), "F1- Help");
//
// Typical subprocess run (the executable's path from CMake, for example
// target_compile_definitions(... VORTMIX_PATH="$<TARGET_FILE:vortmix>")):
//
//   support::ProcessResult r = support::RunProcess(VORTMIX_PATH, {"REPORT"},
//       {"VORTELLE_MACHINE=ega", "VORTELLE_SCRIPT=5 off"});
//   EXPECT_EQ(r.exit_code, 0);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/settings.h"

namespace support {

// A fresh directory under $TMPDIR (or /tmp), removed with all its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the directory ("a/b.txt" allowed once "a" exists).
  std::string Path(std::string_view name) const;
  // Writes `bytes` (any bytes, NULs included) to `name`, replacing it.
  void Write(std::string_view name, std::string_view bytes) const;
  void Write(std::string_view name, std::span<const uint8_t> bytes) const;
  void MakeDirectory(std::string_view name) const;
  // The whole file, or nullopt when it cannot be read.
  std::optional<std::string> Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // The names in the directory, sorted (no "." or "..").
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

// The settings of a headless run in a form that is easy to write inline.
struct SettingsSpec {
  std::string machine = "svga";    // VORTELLE_MACHINE
  std::string script{};            // VORTELLE_SCRIPT
  std::string clock = "12:00:00";  // VORTELLE_CLOCK; empty = the headless default
  uint64_t speed = 1500000;        // pixels per second, 0 = max
  std::string printer = "none";    // VORTELLE_PRINTER
  double limit_seconds = 3600;     // VORTELLE_LIMIT
  std::string dos_directory = ".";
  std::string snapshot{};             // VORTELLE_SNAPSHOT
  std::string log{};                  // VORTELLE_LOG
  std::vector<std::string> append{};  // VORTELLE_APPEND folders
};

// Headless settings from `spec`. Unless `spec.machine` gives xms=..., the
// XMS size is fixed at 65535 KB and 64 handles so that runs do not depend
// on the host's free memory. Throws std::invalid_argument on a bad
// machine, clock or printer string.
pc::Settings MakeSettings(const SettingsSpec& spec = {});

// A text row of the screen as UTF-8, trailing blanks dropped.
std::string ScreenRow(const pc::Machine& machine, int row);
// All rows of the text screen, each as ScreenRow.
std::vector<std::string> ScreenRows(const pc::Machine& machine);
// The attribute bytes of a row.
std::vector<uint8_t> RowAttributes(const pc::Machine& machine, int row);

// A .json snapshot read back (text or graphics fields as the mode has them).
struct JsonSnapshot {
  std::string mode;
  // text modes
  int columns = 0;
  int rows = 0;
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = false;
  std::vector<std::string> text;                 // UTF-8, full width
  std::vector<std::vector<uint8_t>> attributes;  // one byte per cell
  // graphics modes
  int width = 0;
  int height = 0;
  int colours = 0;
  std::vector<std::array<int, 3>> palette;
};
bool ParseSnapshotJson(std::string_view json, JsonSnapshot* snapshot, std::string* error);

// An 8-bit image read back from a .pgm (values) or .png (0xRRGGBB) file.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row-major
};
bool DecodePgm(std::string_view bytes, Image* image, std::string* error);
// 8-bit RGB or RGBA PNGs, every filter type, no interlace.
bool DecodePng(std::string_view bytes, Image* image, std::string* error);

struct ProcessResult {
  int exit_code = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs `executable` with `args` (argv[1..]). The child gets this process's
// environment without any VORTELLE_* variable, then `env` ("NAME=VALUE"
// entries, which replace inherited variables of the same name) and
// VORTELLE_DISPLAY=headless unless `env` sets the display.
// Standard input is `input`. A child still running after `timeout_s` real
// seconds is killed (timed_out set) so that a hang fails the test.
ProcessResult RunProcess(const std::string& executable, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, std::string_view input = "",
                         int timeout_s = 60);

}  // namespace support
