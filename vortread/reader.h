// The manual reader: a menu of four keys, a help page, a pager with search
// over the manual "vortelle.doc" and printing of it on LPT1.
//
// The program writes the text cells of the screen itself, with its own cursor
// and a scrolling window of rows 1 to 24 (row 25 is never written), and never
// changes the video mode. All state of a run lives in one Reader.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace vortread {

inline constexpr std::string_view kManualName = "vortelle.doc";

inline constexpr int kTableSlots = 10000;  // LineTable: slots 0 to 9999
inline constexpr int kLastSlot = kTableSlots - 1;
inline constexpr int kBlockLines = 250;  // block ends 250, 500, ..., 9750, 9999
inline constexpr int kPageRows = 22;
inline constexpr int kPieceBytes = 256;  // lines are read in pieces of this size
// A line is held whole up to this length; the rest of a longer line is
// dropped, so a hostile file cannot make one line take unbounded memory.
inline constexpr size_t kLineLimit = size_t{1} << 20;
// The text the LineTable holds in all: past it the manual counts as ended,
// so 10000 lines of the longest kind cannot take 10 GiB.
inline constexpr size_t kTableTextLimit = size_t{64} << 20;
inline constexpr int kPrinterWidth = 80;

inline constexpr int kScreenRows = 25;  // the text screen
inline constexpr int kWindowRows = 24;  // rows 1 to 24 scroll; row 25 is left alone

inline constexpr uint8_t kNormal = 0x07;     // light grey on black
inline constexpr uint8_t kHighlight = 0x70;  // black on light grey

// Bytes of the manual and of the printer's line ends.
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kFormFeed = 0x0C;
inline constexpr uint8_t kCtrlZ = 0x1A;

// KeyText of the keys the reader acts on: one character, or NUL and the
// scan code of an extended key.
inline constexpr std::string_view kEscKey = "\x1B";
inline constexpr std::string_view kF1Key{"\0\x3B", 2};
inline constexpr std::string_view kF2Key{"\0\x3C", 2};
inline constexpr std::string_view kF3Key{"\0\x3D", 2};
inline constexpr std::string_view kPgUpKey{"\0\x49", 2};
inline constexpr std::string_view kEndKey{"\0\x4F", 2};
inline constexpr std::string_view kLeftKey{"\0\x4B", 2};

// The error numbers of the "Error N at pgm-ctr: M" line.
enum class ErrorNumber : uint16_t {
  DeviceTimeout = 24,
  OutOfPaper = 27,
  DeviceIoError = 57,
  InputPastEnd = 62,
  TooManyFiles = 67,
  FileNotFound = 53,
  AccessError = 75,
};

// Where a failure happened: the number after "pgm-ctr:". Informational only.
enum class Location : uint16_t {
  PagerOpen = 1104,
  PagerRead = 1188,
  PrintOpen = 1312,
  PrintRead = 1346,
  PrintPastEnd = 1350,
  PrinterByte = 1377,
};

// The manual while it is open: the handle and the current 256-byte piece.
struct ManualFile {
  bool open = false;
  uint16_t handle = 0;
  std::array<uint8_t, kPieceBytes> piece{};
  uint32_t piece_size = 0;
  uint32_t piece_pos = 0;
  bool physical_end = false;
};

struct Reader {
  explicit Reader(pc::Machine& m) : machine(m) {}
  pc::Machine& machine;

  // Screen: own cursor (0-based here; the texts of the program count rows and
  // columns from 1) and the current colours.
  int Columns = 80;
  int CursorRow = 0;
  int CursorColumn = 0;
  uint8_t TextAttr = kNormal;

  // The last key read: one character, or NUL and the scan code.
  std::string KeyText;

  // The manual store and the load state of a pager visit.
  // The lines loaded so far, a slot each. Their text is kept in blocks of
  // LineText that never move; BlockFree and BlockRoom are the unused end of
  // the current block.
  std::vector<std::string_view> LineTable;
  std::vector<std::unique_ptr<char[]>> LineText;
  char* BlockFree = nullptr;
  size_t BlockRoom = 0;
  // The line being read, its storage kept from line to line.
  std::string LineBuffer;
  ManualFile Manual;
  int LoadedCount = 0;
  size_t LoadedBytes = 0;  // the text of the loaded slots
  bool AllLoaded = false;

  // Pager and search.
  int NextLine = 0;
  int PageRows = 0;
  bool PositionMoved = false;
  std::string SearchText;
  std::optional<int> LastHit;
  int SavedLine = 0;

  // Printing.
  int PrinterColumn = 0;
};

// The program: start-up, then the menu until Esc.
void Entry(pc::Machine& machine);

// ---- menu, help, keys, failures (menu.cpp) ----
void ReaderMenu(Reader& r);
void HelpScreen(Reader& r);
void WaitKey(Reader& r);
[[noreturn]] void Fail(Reader& r, ErrorNumber number, Location location);
// The error number for a DOS error code met while opening the manual.
ErrorNumber OpenErrorNumber(uint16_t dos_error);

// ---- screen (screen.cpp) ----
void ClearScreen(Reader& r);
void WriteText(Reader& r, std::string_view text);
void LineBreak(Reader& r);
void WriteLine(Reader& r, std::string_view text);
void SetColour(Reader& r, uint8_t attr);

// ---- the manual store (manual.cpp) ----
void OpenManual(Reader& r, Location location);
void CloseManual(Reader& r);
// True when no byte is left or the next byte is Ctrl-Z.
bool ManualAtEnd(Reader& r, Location location);
// Reads one line into `line`, replacing what it held: CR, LF or CR LF ends
// it; the end of the file ends it too.
void ReadManualLine(Reader& r, Location location, std::string& line);
void LoadBlock(Reader& r);
void LoadRest(Reader& r);
// Lets go of the loaded lines and of the line buffer's storage.
void ForgetLines(Reader& r);
int LastRow(const Reader& r);
// The text of slot k in this visit: empty beyond the lines loaded.
std::string_view SlotText(const Reader& r, int slot);

// ---- pager and search (pager.cpp) ----
void DisplayManual(Reader& r);
// Case forms: ASCII letters and the code-page-437 letter pairs.
uint8_t UpperCase(uint8_t ch);
uint8_t LowerCase(uint8_t ch);
// The phrase taken from what was typed at the "Find: " prompt.
std::string PhraseFromEntry(std::string_view entry);
// Kept: a phrase without capitals is compared in upper-case form, so case
// is ignored; any other phrase is compared exactly.
bool IgnoresCase(std::string_view phrase);
// Whether `line` holds `phrase` as a run of characters.
bool LineMatches(std::string_view line, std::string_view phrase, bool ignore_case);

// ---- printing (print.cpp) ----
void PrintManual(Reader& r);

}  // namespace vortread
