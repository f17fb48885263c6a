// Host settings of a run: which PC the programs find, how the screen is
// shown, the clock, the printer and the headless script. Everything comes
// from VORTELLE_* variables of an environment handed in (the launcher reads
// the process's once, and the host options join it there); nothing is
// parsed from argv.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"

namespace pc {

// An environment: variables by name.
using Environment = std::map<std::string, std::string, std::less<>>;

// What a run takes where its environment says nothing, as the launcher
// finds it on the host.
struct HostDefaults {
  // The build has the window and a display server is reachable.
  bool window_available = false;
  // Standard input and output are terminals.
  bool tty = false;
  // `lp` is on PATH: the printer when VORTELLE_PRINTER is unset.
  bool lp_on_path = false;
  // The package folder, searched when VORTELLE_APPEND is unset.
  std::string package_folder;
  // The 8 x 16 font where the host has no console fonts; empty: the
  // system's console font.
  std::string font_path;
};

enum class Profile : uint8_t { Svga, Vga, Mcga, Ega, Cga, Hercules, Mono };

// The hardware the programs can probe (VORTELLE_MACHINE).
struct MachineConfig {
  Profile profile = Profile::Svga;
  int cpu = 586;       // KitCpuType code: 134, 186, 286, 386, 486, 586, 686
  int chipset = 16;    // SVGA chipset number, 0 = none
  int vram_kb = 4096;  // video memory
  bool mouse = true;
  int mouse_buttons = 2;
  int mouse_type = 4;
  int mouse_irq = 12;
  int mouse_major = 8;
  int mouse_minor = 20;
  int joystick = 0;  // -1 to 3
  bool xms = true;
  uint32_t xms_kb = 0;  // filled from the host's free memory unless given
  int xms_handles = 64;
  // Bytes the emulated disk still takes; writes past it come back short,
  // as on a full disk. Unset: no limit beyond the host's own.
  std::optional<uint64_t> disk_free_bytes;

  // Defaults of a profile (chipset, vram) before overrides.
  static MachineConfig ForProfile(Profile profile);
  // "svga", "vga,vram=512,mouse=none", ... Returns nullopt and sets *error
  // for an unknown profile or override.
  static std::optional<MachineConfig> Parse(std::string_view text, std::string* error);
};

std::string_view ProfileName(Profile profile);

enum class Display : uint8_t { Window, Terminal, Headless };

// Where the window display draws (host options --root, --window-id).
enum class WindowTarget : uint8_t { Own, Root, Id };

// VORTELLE_PRINTER: where LPT1's bytes go.
struct PrinterConfig {
  enum class Kind : uint8_t { Lp, File, None, Fault };
  enum class Fault : uint8_t { Paper, Io, Timeout };
  Kind kind = Kind::None;
  std::string path;  // Kind::File
  Fault fault = Fault::Timeout;
  uint64_t fault_after = 0;  // Kind::Fault: bytes accepted before the fault
  // Kind::Lp: where a job waits for lp ($TMPDIR).
  std::string spool_folder = "/tmp";

  static std::optional<PrinterConfig> Parse(std::string_view text, std::string* error);
};

// VORTELLE_SCALE: `sharp` holds each screen pixel's colour across its
// output pixels and blends two neighbours only in the one output pixel
// where they meet (so nothing blends at a whole-number scale); `nearest`
// repeats pixels; `smooth` interpolates linearly.
enum class ScaleFilter : uint8_t { Sharp, Nearest, Smooth };
// VORTELLE_ASPECT: `4:3` stretches every mode to a monitor's shape;
// `square` keeps one screen pixel square.
enum class Aspect : uint8_t { FourThree, Square };

std::optional<ScaleFilter> ParseScaleFilter(std::string_view text);
std::optional<Aspect> ParseAspect(std::string_view text);
std::string_view ScaleFilterName(ScaleFilter filter);
std::string_view AspectName(Aspect aspect);

// VORTELLE_PIXELS: how the terminal shows graphics modes; Detect asks the
// terminal itself.
enum class TerminalPixels : uint8_t { Detect, Sixel, Kitty, Blocks };

struct Settings {
  MachineConfig machine;
  Display display = Display::Headless;
  // False when VORTELLE_DISPLAY is unset and `display` is the default: the
  // launcher then falls back to the terminal or headless when the window
  // (or the terminal) cannot be opened after all.
  bool display_given = false;
  // --root: the window in XSCREENSAVER_WINDOW, else the X root window;
  // --window-id ID: that X window. A foreign target is the display.
  WindowTarget window_target = WindowTarget::Own;
  uint64_t window_id = 0;  // WindowTarget::Id
  // Time of day at power-on in hundredths since midnight; unset = host local
  // time (window, terminal) or 12:00:00 (headless).
  std::optional<uint32_t> clock_hundredths;
  // Drawing speed in pixels per second; 0 = "max" (no pacing).
  uint64_t speed = 1500000;
  PrinterConfig printer;
  // How pixel displays fit the screen to their output (VORTELLE_SCALE,
  // VORTELLE_ASPECT).
  ScaleFilter scale = ScaleFilter::Sharp;
  Aspect aspect = Aspect::FourThree;
  // VORTELLE_COLOURS: the terminal's colour depth, 24, 256, 16 or 2; 0 =
  // what the terminal says of itself.
  int terminal_colours = 0;
  TerminalPixels terminal_pixels = TerminalPixels::Detect;  // VORTELLE_PIXELS
  // The character set of the terminal and of standard output: the locale's
  // (the launcher asks it), UTF-8 where nothing says otherwise.
  Charset charset = Charset::Utf8;
  std::string script;           // VORTELLE_SCRIPT
  double limit_seconds = 3600;  // VORTELLE_LIMIT
  std::string snapshot;         // VORTELLE_SNAPSHOT
  std::string log;              // VORTELLE_LOG
  std::string record;           // VORTELLE_RECORD: a .gif or .webp file, empty = none
  // VORTELLE_RECORD_SIZE: the recording's picture, which every mode is
  // scaled into as the window scales it.
  int record_width = 640;
  int record_height = 480;
  // Directory that relative DOS names resolve against (the current
  // directory of the process unless a test sets another).
  std::string dos_directory = ".";
  // VORTELLE_APPEND: folders searched for a file opened for reading that
  // dos_directory lacks. From the environment it defaults to the package
  // folder; a Settings made in code searches none.
  std::vector<std::string> append;
  // Where the 8 x 16 font is read from (window, PNG snapshots).
  std::string font_path = "/usr/share/consolefonts/default8x16.psf.gz";
  // Keep the log in memory as well (Machine::LogLines) for tests that run
  // in-process; a program started from the shell has only VORTELLE_LOG, so
  // a long unattended run does not grow.
  bool keep_log_lines = true;
  // Keep every byte the printer accepted in memory (Machine::PrintedBytes),
  // for in-process tests; from the shell a long print job stays on disk.
  bool keep_printed_bytes = true;
  // Tests: the file operation of the run (counted from 1) that fails with a
  // DOS error, or at which the run stops as if the process were killed
  // there; 0 = none. Never set from the environment.
  struct FileFault {
    uint64_t at = 0;
    bool stop = false;
  };
  FileFault file_fault;

  // Reads the VORTELLE_* variables of `environment` (and TMPDIR); a
  // variable that is empty counts as unset, and what is unset comes from
  // `defaults`. On a bad value returns nullopt and sets *error to a
  // message naming the variable.
  static std::optional<Settings> FromEnvironment(const Environment& environment,
                                                 const HostDefaults& defaults, std::string* error);
};

// VORTELLE_RECORD's names: FILE.gif or FILE.webp (the extension in any case).
bool IsRecordingName(std::string_view path);

// `text` in double quotes for an error line: a byte outside printable ASCII,
// a quote or a backslash as \xHH, and a long text cut to its first 80 bytes
// and "...", so that no setting's value can reach the terminal as a command
// or swamp the line.
std::string QuotedValue(std::string_view text);

// VORTELLE_RECORD_SIZE's "WxH", each side kMinRecordSide to kMaxRecordSide.
inline constexpr int kMinRecordSide = 16;
inline constexpr int kMaxRecordSide = 4096;
// Width and height.
std::optional<std::pair<int, int>> ParseRecordSize(std::string_view text);

// "HH:MM:SS[.cc]" -> hundredths since midnight.
std::optional<uint32_t> ParseClock(std::string_view text);

}  // namespace pc
