// The emulated PC that the four programs run on.
//
// It stands for the services the programs were written against:
//   INT 10h  video BIOS: mode set/read, cursor, write char+attr, teletype,
//            scroll, display combination (1A00h), EGA info (12h/BL=10h),
//            palette registers and DAC, VESA mode set (4F02h)
//   0040:xxxx BIOS data area (mode 49h, columns 4Ah, CRTC port 63h, ticks 6Ch)
//   B800h/B000h text video memory, the graphics frame buffer
//   port 3BAh monochrome/Hercules status
//   INT 16h  keyboard buffer of 15 keys
//   INT 1Ah / INT 21h 2Ch  tick counter and time of day
//   INT 21h  command tail, version, files with DOS names and error codes,
//            "$" output, exit
//   INT 17h  printer LPT1
//
// Programs and kits see only this class. It reaches the person (or the test
// script) through the narrow Host interface of host.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/settings.h"

namespace pc {

class Host;
class Dos;
class Printer;

// Thrown to end the program (DOS exit, headless limit, "off", window closed).
// Only the launcher catches it; program code never does.
struct Halt {
  int code = 0;
};

// A BIOS keyboard entry: character code and scan code. Extended keys have
// ascii 0 (or E0h) and their scan code.
struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
};

struct TimeOfDay {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;  // 6-bit DAC components, 0 to 63
};

// What is on the screen: one of the modes of the profile.
enum class ModeKind : uint8_t { Text, Graphics };

struct ModeInfo {
  std::string name;  // log name: "0x03", "0x12", "0x101", "hgraph", "vga13x-1"
  ModeKind kind = ModeKind::Text;
  int width = 80;   // text: columns; graphics: pixels
  int height = 25;  // text: rows
  int colours = 16;
  uint8_t bios_mode = 3;  // the BIOS mode byte that goes with it
};

// The graphics frame buffer: one byte per pixel, the value the adapter
// stores (masked to the mode's colour count by the kits). Kits draw into it
// directly and charge the machine for the pixels they touch.
struct Surface {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes per row
};

struct TextCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

struct CursorState {
  uint8_t row = 0;
  uint8_t column = 0;
  uint8_t start = 6;  // scan lines; start bit 5 (20h) hides the cursor
  uint8_t end = 7;
};

struct DisplayCombination {
  uint8_t al = 0;  // 1Ah when the service exists
  uint8_t bl = 0;  // active display code
};

struct EgaInfo {
  uint8_t bh = 0;     // 0 colour, 1 mono
  uint8_t bl = 0x10;  // memory: 0 = 64K ... 3 = 256K; 10h unchanged = no EGA/VGA
  uint8_t cl = 0;     // switch settings
};

// DOS file access modes and results.
enum class Access : uint8_t { Read, Write, ReadWrite };

namespace dos_error {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kSeekError = 25;
inline constexpr uint16_t kWriteFault = 29;
inline constexpr uint16_t kReadFault = 30;
inline constexpr uint16_t kFileExists = 80;
}  // namespace dos_error

// INT 17h status byte bits.
namespace printer_status {
inline constexpr uint8_t kTimeout = 0x01;
inline constexpr uint8_t kIoError = 0x08;
inline constexpr uint8_t kSelected = 0x10;
inline constexpr uint8_t kOutOfPaper = 0x20;
inline constexpr uint8_t kAcknowledge = 0x40;
inline constexpr uint8_t kNotBusy = 0x80;
}  // namespace printer_status

class Machine {
 public:
  // `args` are the program's arguments (argv[1..]); the command tail is
  // rebuilt from them. The host must outlive the machine.
  Machine(const Settings& settings, std::vector<std::string> args, Host& host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Powers the machine on again: afterwards it is in the state that
  // Machine(settings, args, host) starts in, with the same host (whose own
  // state, such as a script, the caller renews). What it has built up is
  // kept as storage only (the frame buffer, the file buffers), so a loop
  // running many short programs on one machine allocates and clears no
  // more than the programs use. Open files are closed and the printer's
  // job ends as when a machine is destroyed; call Finish first for its
  // end-of-run work.
  void Reset(const Settings& settings, std::vector<std::string> args);

  const Settings& settings() const { return settings_; }
  const MachineConfig& Hardware() const { return settings_.machine; }

  // ---- INT 10h video BIOS -------------------------------------------------
  // AH=00h. A mode the profile lacks does not take: nothing changes, the
  // mode byte keeps its value.
  // Kept: bit 7 of `mode` is no no-clear flag here: 93h is a mode of its
  // own, which no profile has, so it does not take.
  void SetVideoMode(uint8_t mode);
  // AH=0Fh: the mode byte at 0040:0049.
  uint8_t VideoMode() const;
  // AX=4F02h: VESA 256-colour modes 100h, 101h, 103h, 105h, 107h on the svga
  // profile when video memory holds them. Returns whether it took.
  bool SetVesaMode(uint16_t mode);
  // Hercules 720 x 348 graphics, page 0, cleared (hercules profile only).
  bool SetHerculesGraphics();
  // Unchained 256-colour VGA: 1 = 320 x 240, 2 = 320 x 400, 3 = 360 x 480
  // (svga and vga profiles).
  bool SetUnchainedMode(int variant);

  // AH=01h; CX=2000h hides the cursor.
  void SetCursorShape(uint8_t start, uint8_t end);
  // AH=02h, page 0. A position off the screen hides the cursor.
  void SetCursorPosition(uint8_t row, uint8_t column);
  // AH=03h.
  CursorState Cursor() const;
  // AH=09h: `count` copies at the cursor, which does not move; control
  // codes are written as glyphs. Text modes only.
  void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count = 1);
  // AH=0Eh: CR, LF, BS and BEL act; other codes are written and the cursor
  // advances, wrapping and scrolling the screen at the bottom.
  void Teletype(uint8_t ch);
  // AH=06h / 07h: scroll the window up (down) by `lines`, 0 = blank it.
  void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);
  void ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);
  // AX=1A00h.
  DisplayCombination ReadDisplayCombination() const;
  // AH=12h, BL=10h.
  EgaInfo ReadEgaInfo() const;
  // AX=1000h: one of the 16 attribute-controller palette registers (6-bit
  // colour codes, or DAC indexes on a VGA).
  void SetPaletteRegister(uint8_t index, uint8_t value);
  uint8_t PaletteRegister(uint8_t index) const;
  // AX=1010h / 1015h and the DAC ports: 6-bit components.
  void SetDac(uint8_t index, Rgb6 colour);
  Rgb6 Dac(uint8_t index) const;

  // ---- screen state (what the kits and hosts read) ------------------------
  const ModeInfo& Mode() const;
  // Grows by one at every mode set that takes, so kits can follow a mode
  // change made behind their back.
  uint64_t ModeGeneration() const;
  // Grows whenever what the screen shows may have changed: drawing that
  // was charged for, a cleared frame buffer, a handed-out surface, a cell,
  // the cursor, a scroll, the palette or a mode. Unchanged means the screen
  // is as it was, so a recorder need not look.
  uint64_t ScreenWrites() const;
  bool InGraphicsMode() const { return Mode().kind == ModeKind::Graphics; }
  // Graphics modes: the frame buffer. In a text mode: an empty surface
  // (width 0), so drawing draws nothing.
  Surface Graphics();
  const uint8_t* Pixels() const;
  void ClearGraphics(uint8_t value);
  // Text modes: the cells of page 0 (B800h, or B000h in mode 7). Writing a
  // cell costs as much time as drawing 64 pixels.
  TextCell Cell(int row, int column) const;
  void SetCell(int row, int column, TextCell cell);
  // `chars` in `attr` from (row, column) on along the row: the same cells,
  // time and service points as a SetCell for each in turn (cells past the
  // row's end are not written), with the mode looked up once for the run.
  void SetCells(int row, int column, std::string_view chars, uint8_t attr);
  int TextColumns() const;
  int TextRows() const;
  // Text modes: the cells of page 0 as video memory holds them, character
  // and attribute, TextColumns() cells a row; empty in a graphics mode.
  std::span<const uint8_t> TextPage() const;
  // The colour that pixel value (graphics) or colour number 0-15 (text
  // attribute) shows as, in 8-bit components, through the palette
  // registers and the DAC.
  std::array<uint8_t, 3> ShownColour(uint8_t value) const;

  // ---- memory and ports ----------------------------------------------------
  // The BIOS data area (segment 40h) and text video memory (B800h, B000h);
  // other addresses read FFh and ignore writes.
  uint8_t Peek(uint16_t segment, uint16_t offset) const;
  void Poke(uint16_t segment, uint16_t offset, uint8_t value);
  // Port input: 3BAh is the monochrome status port (its bit 7 toggles on a
  // Hercules card, never on a plain monochrome adapter, FFh without one).
  uint8_t In(uint16_t port);

  // ---- time ----------------------------------------------------------------
  // Microseconds since power-on (virtual in headless, real otherwise).
  int64_t Now();
  // Virtual time: the part of Now() that passed waiting (for a key, a
  // delay, a tone) rather than by the costs of work.
  int64_t IdleUs() const;
  // INT 21h AH=2Ch / INT 1Ah: time of day, and the tick counter since
  // midnight (18.2 per second, 1573040 a day).
  TimeOfDay Time();
  uint32_t Ticks();
  // The Now() value at which the tick counter next shows `ticks` (within a
  // day from now; Now() itself when it shows them already).
  int64_t TickTime(uint32_t ticks);
  // Drawing costs: `pixels` at VORTELLE_SPEED pixels per second. Also the
  // machine's service point: hosts get input and frames from here.
  void Charge(uint64_t pixels);
  // Wait without spinning until `deadline` (a Now() value) or until a key
  // arrives in the buffer, whichever comes first.
  void IdleUntil(int64_t deadline);
  // The 100 Hz-style tone: `ticks` BIOS ticks long; time passes while it
  // sounds. Logged as "tone HZ TICKS".
  void Sound(int hz, int ticks);

  // ---- INT 16h keyboard -----------------------------------------------------
  // AH=01h: whether a key waits. Finding none costs 1 ms.
  bool KeyAvailable();
  // AH=01h then AH=00h: take a key if one waits.
  bool TakeKey(Key* key);
  // AH=00h: wait (without spinning) for a key and take it.
  Key ReadKey();
  // Keys ever put into the buffer (lost ones not counted): lets a wait tell
  // a new key from one that was already there.
  uint64_t KeysArrived() const;
  // Host side: put a key into the 15-place buffer. False when full (lost).
  bool PushKey(Key key);

  // ---- INT 21h DOS ------------------------------------------------------------
  // The command tail as at PSP:81h, without the CR (" 2A" for `vort 2A`).
  std::string_view CommandTail() const;
  std::pair<uint8_t, uint8_t> DosVersion() const { return {5, 0}; }
  // Files: results are DOS error codes (0 = done). At most a few handles
  // are open at once (error 4 beyond that).
  uint16_t Open(std::string_view name, Access access, uint16_t* handle);
  uint16_t Create(std::string_view name, uint16_t* handle);
  // AH=5Bh: a new file; error 80 when the name is taken (in any case).
  uint16_t CreateNew(std::string_view name, uint16_t* handle);
  // `*done` is the byte count moved; a short write is a full disk.
  uint16_t Read(uint16_t handle, std::span<uint8_t> buffer, uint32_t* done);
  uint16_t Write(uint16_t handle, std::span<const uint8_t> data, uint32_t* done);
  // Never ends the run, so a clean-up may close while the run is ending.
  uint16_t Close(uint16_t handle);
  // AH=42h: move the file pointer `offset` bytes from the start (origin 0),
  // the current position (1) or the end (2); `*position` (may be null) is
  // the new position, 0 on an error. Error 6 for a bad handle, then 1 for
  // an origin above 2, and 25 (seek error) for a position before the start
  // or past 4 GB, the pointer left where it was. A position past the end
  // is allowed: reads there give no bytes, a write there extends the file.
  uint16_t Seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position);
  uint16_t Rename(std::string_view from, std::string_view to);
  uint16_t Delete(std::string_view name);
  // Puts the file `from` in the place of `to` in one step (the host's
  // rename): until then `to` is the old file, from then on the new one.
  // Error 5 when `to` is a directory, 2 or 3 when `from` is missing.
  uint16_t Replace(std::string_view from, std::string_view to);
  // A new file with no name yet, in the folder of `beside`: a run that
  // ends before KeepAs leaves nothing of it. KeepAs puts it in the place
  // of `to` in one step (its data on the disk first) and closes it; on an
  // error `to` is as it was and the file is gone.
  uint16_t CreateUnnamed(std::string_view beside, uint16_t* handle);
  uint16_t KeepAs(uint16_t handle, std::string_view to);
  // File operations so far (opens, creates, reads, writes, closes, seeks,
  // renames, replaces, deletes), as Settings::file_fault counts them.
  uint64_t FileOperations() const;
  // Status of a run stopped by Settings::file_fault, as of a killed process.
  static constexpr int kKilledStatus = 137;
  // AH=09h: text up to the first "$" through the teletype.
  void PrintDollar(std::string_view text);
  // AH=4Ch: end the program.
  [[noreturn]] void Exit(uint8_t code);

  // ---- INT 17h printer ------------------------------------------------------
  // AH=00h: send one byte, return the status byte.
  uint8_t PrinterWrite(uint8_t byte);
  uint8_t PrinterStatus();
  // Every byte the printer has accepted in this run, whatever its form.
  std::span<const uint8_t> PrintedBytes() const;

  // ---- run control (launcher, hosts, tests) ----------------------------------
  // Ask the run to end at the next service point (script "off", window closed).
  void RequestHalt(int code);
  // One log line "TIME EVENT ARGS" (VORTELLE_LOG), also kept in memory.
  void Log(std::string_view event);
  const std::vector<std::string>& LogLines() const;
  // The rows of the text screen down to the cursor row, UTF-8, trailing
  // blanks dropped, one "\n" each; empty in a graphics mode.
  std::string FinalText() const;
  // A line for a person stuck with the run (a setting that would help),
  // printed by the launcher on standard error after the run; never shown
  // on the emulated screen. The same text is kept once.
  void Hint(std::string_view text);
  const std::vector<std::string>& Hints() const;
  // False once as many hints are kept as ever are: a further one is dropped.
  bool TakesHints() const;
  // Called once by the launcher when the program has ended with `code`:
  // logs "exit CODE" and hands a print job to lp. (VORTELLE_SNAPSHOT is
  // the displays' to write: screen::WriteEndSnapshot, just before.)
  void Finish(int code);

 private:
  struct Impl;
  // What the constructor and Reset do once the state is fresh.
  void PowerOn(std::vector<std::string> args);
  Settings settings_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
