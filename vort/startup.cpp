// Start-up: the command line, the processor and adapter tests, the mode set
// and the dispatch to the activities; text output and the run-time error
// report.
#include <algorithm>
#include <array>
#include <string>

#include "vort/vort.h"

namespace vort {

namespace {

// Turns the command line into one running activity, and gives the program its text output, line
// reader and error exits. Entry normalises the line and StartUp splits it into the fields of Vort,
// tests the hardware and sets a graphics mode where the option names one. Entry then picks the
// slide show, unattended mode, single picture or pattern loop from those fields. Tests that fail
// do not return to their caller: they write a message and leave through the machine's Exit.
constexpr uint8_t kTextAttribute = 0x07;
constexpr size_t kLongestLine = 4096;  // the rest of a longer line is dropped

// The usage screens, one line each.
constexpr std::array<std::string_view, 22> kUsageOne = {
    "Syntax: VORT option",
    "",
    "Where option is one of the following:",
    "",
    "0  -    320 X 200 X 256; better symmetry",
    "0A -    320 X 200 X 256; spiffier patterns",
    "1  -    640 X 400 X 256; better symmetry",
    "1A -    640 X 400 X 256; spiffier patterns",
    "1P -    640 X 400 X 256; screen capture (see documentation)",
    "2  -    640 X 480 X 256; better symmetry",
    "2A -    640 X 480 X 256; spiffier patterns",
    "2P -    640 X 480 X 256; screen capture (see documentation)",
    "3  -    800 X 600 X 256; better symmetry",
    "3A -    800 X 600 X 256; spiffier patterns",
    "3P -    800 X 600 X 256; screen capture (see documentation)",
    "4  -   1024 X 768 X 256; better symmetry",
    "4A -   1024 X 768 X 256; spiffier patterns",
    "4P -   1024 X 768 X 256; screen capture (see documentation)",
    "5  -  1280 X 1024 X 256; better symmetry",
    "5A -  1280 X 1024 X 256; spiffier patterns",
    "5P -  1280 X 1024 X 256; screen capture (see documentation)",
    "REPORT - System information",
};

constexpr std::array<std::string_view, 11> kUsageTwo = {
    ".PCX file display syntax: VORT n filename.PCX",
    "",
    "where n is the mode number (example: VORT 1 TEST.PCX)",
    "",
    "Slide show syntax: VORT SS filelist.txt",
    "",
    "where filelist.txt is a text file containing the mode number and a list of .PCX",
    "files to display",
    "",
    "Please see the documentation for further information.",
    "",
};

// Mode options matched against the first two characters; the one-digit
// options only when they are the whole line.
// Kept: only the first two characters count, so "2AX" is 2A.
struct ModeOption {
  std::string_view option;
  int16_t mode_number;
};
// The letter only has to be known here; its effect comes later from the last and second fields.
// "0P" and "0S" are not in the table, so they lead to the usage screens.
constexpr std::array<ModeOption, 22> kModeOptions = {{
    {"0", 0},  {"0A", 0}, {"1", 1}, {"1A", 1}, {"1P", 1}, {"1S", 1}, {"2", 2}, {"2A", 2},
    {"2P", 2}, {"2S", 2}, {"3", 3}, {"3A", 3}, {"3P", 3}, {"3S", 3}, {"4", 4}, {"4A", 4},
    {"4P", 4}, {"4S", 4}, {"5", 5}, {"5A", 5}, {"5P", 5}, {"5S", 5},
}};

// The first screen takes 22 lines, a blank one and the prompt, 24 rows in all, so it does not
// scroll on a 25-row display.
[[noreturn]] void ShowUsage(Vort& v) {
  ClearScreen(v);
  for (std::string_view line : kUsageOne) {
    WriteLn(v, line);
  }
  WriteLn(v);
  Write(v, "Press a key... ");
  WaitKey(v);
  ClearScreen(v);
  for (std::string_view line : kUsageTwo) {
    WriteLn(v, line);
  }
  v.m.Exit(0);
}

// Leaves with status 0 and without waiting for a key, while RunTimeError waits and leaves with 1.
[[noreturn]] void Fail(Vort& v, std::string_view message) {
  WriteLn(v, message);
  v.m.Exit(0);
}

std::string_view DosErrorText(uint16_t error) {
  switch (error) {
    case pc::dos_error::kFileNotFound:
      return "File not found";
    case pc::dos_error::kPathNotFound:
      return "Path not found";
    case pc::dos_error::kTooManyOpenFiles:
      return "Too many open files";
    case pc::dos_error::kAccessDenied:
      return "File access denied";
    default:
      return "Disk read error";
  }
}

}  // namespace

// ---- text output ----------------------------------------------------------------

void Write(Vort& v, std::string_view text) {
  for (char c : text) {
    v.m.Teletype(static_cast<uint8_t>(c));
  }
}

void WriteLn(Vort& v, std::string_view text) {
  Write(v, text);
  v.m.Teletype('\r');
  v.m.Teletype('\n');
}

void ClearScreen(Vort& v) {
  // At least one row and column, since a reported 0 would wrap to 255 in the casts below.
  const int rows = std::max(v.m.TextRows(), 1);
  const int columns = std::max(v.m.TextColumns(), 1);
  // A scroll by 0 lines blanks the whole window in the BIOS convention; the cursor is then moved
  // separately.
  v.m.ScrollUp(0, kTextAttribute, 0, 0, static_cast<uint8_t>(rows - 1),
               static_cast<uint8_t>(columns - 1));
  v.m.SetCursorPosition(0, 0);
}

// Does not return, which TextFile's constructor and ReadLn rely on. A missing list reads "File not
// found in SlideShow, reading LIST.TXT".
void RunTimeError(Vort& v, std::string_view error, std::string_view where) {
  // No full stop after the place: it ends with a file name.
  std::string line(error);
  line += " in ";
  line += where;
  WriteLn(v, line);
  WriteLn(v, "Hit any key to return to system");
  WaitKey(v);
  v.m.Exit(1);
}

// ---- text files -------------------------------------------------------------------

TextFile::TextFile(Vort& v, std::string_view name, std::string_view where) : v_(v), where_(where) {
  // Completed before the file is opened, because a failed open already reports it.
  where_ += ", reading ";
  where_ += name;
  const uint16_t error = v.m.Open(name, pc::Access::Read, &handle_);
  if (error != pc::dos_error::kNone) {
    RunTimeError(v, DosErrorText(error), where_);
  }
}

TextFile::~TextFile() {
  v_.m.Close(handle_);
}

// True means that buffer_[at_] is a valid unread byte; a new block is read only when the old one
// is used up. A read error counts as the end of the file, and once ended_ is set nothing more is
// read.
bool TextFile::Fill() {
  if (at_ < size_) {
    return true;
  }
  if (ended_) {
    return false;
  }
  uint32_t done = 0;
  if (v_.m.Read(handle_, buffer_, &done) != pc::dos_error::kNone || done == 0) {
    ended_ = true;
    return false;
  }
  at_ = 0;
  size_ = done;
  return true;
}

bool TextFile::Eof() {
  // Ctrl-Z marks the end of a text file.
  return !Fill() || buffer_[at_] == 0x1A;
}

// Takes LF, CR or CR LF as the line end and returns a last line that has none. Calling it at the
// end of the file is a run-time error, so callers test Eof() first unless a line must be there, as
// SlideShow does for the mode line.
std::string TextFile::ReadLn() {
  if (Eof()) {
    RunTimeError(v_, "Input past end of file", where_);
  }
  std::string line;
  while (Fill()) {
    const uint8_t c = buffer_[at_];
    // The mark is not stepped over, so Eof() stays true from here on.
    if (c == 0x1A) {
      return line;
    }
    ++at_;
    if (c == '\n') {
      return line;
    }
    if (c == '\r') {
      // Fill() is called again because the CR may be the last byte of one block and its LF the
      // first of the next.
      if (Fill() && buffer_[at_] == '\n') {
        ++at_;
      }
      return line;
    }
    // Bytes beyond the limit are still consumed, so the next call starts at the next line and not
    // in the middle of this one.
    if (line.size() < kLongestLine) {
      line.push_back(static_cast<char>(c));
    }
  }
  return line;
}

// ---- start-up -------------------------------------------------------------------------

std::string NormaliseCommandLine(std::string_view tail) {
  // Example: "  2s pic.pcx\r" becomes "2S PIC.PCX". Only a to z change; other bytes, such as
  // accented letters in a file name, stay as they are.
  const size_t cr = tail.find('\r');
  if (cr != std::string_view::npos) {
    tail = tail.substr(0, cr);
  }
  const size_t first = tail.find_first_not_of(' ');
  std::string line(first == std::string_view::npos ? std::string_view{} : tail.substr(first));
  for (char& c : line) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return line;
}

pc::Key WaitKey(Vort& v) {
  return v.m.ReadKey();
}

// Returns 1 or 2 for a monochrome controller (port base 0x3B4), 2 when its status port changes
// within 30000 reads. Otherwise 5 means the VGA display combination call answered, 4 that only the
// EGA call did, and 3 neither. VGA is asked first because it answers the EGA call too.
int16_t DetectAdapter(Vort& v) {
  if (v.m.Peek(0x40, 0x63) == 0xB4) {
    const uint8_t kept = v.m.In(0x3BA);
    for (int i = 0; i < 30000; ++i) {
      if (v.m.In(0x3BA) != kept) {
        return 2;
      }
    }
    return 1;
  }
  if (v.m.ReadDisplayCombination().al == 0x1A) {
    return 5;
  }
  return v.m.ReadEgaInfo().bl == 0x10 ? 3 : 4;
}

bool IsVga(Vort& v) {
  return DetectAdapter(v) == 5;
}

// False only for a number outside 0 to 5, with nothing changed; ModeFromLine's -1 ends up here. A
// known mode that does not take ends the program in Fail.
bool SetModeNumber(Vort& v, int mode_number) {
  int16_t took = 0;
  switch (mode_number) {
    case 0:
      took = v.kit.KitMode320x200();
      break;
    case 1:
      took = v.kit.KitMode640x400();
      break;
    case 2:
      took = v.kit.KitMode640x480();
      break;
    case 3:
      took = v.kit.KitMode800x600();
      break;
    case 4:
      took = v.kit.KitMode1024x768();
      break;
    case 5:
      took = v.kit.KitMode1280x1024();
      break;
    default:
      return false;
  }
  if (took != 1) {
    // Rather than run invisibly in text mode.
    Fail(v, "This mode needs more video memory than the adapter has.");
  }
  v.kit.KitSetViewport(0, 0, v.kit.KitMaxX(), v.kit.KitMaxY());
  return true;
}

// Needs SavedVideoMode, so it may be called only after StartUp has stored it.
void EndProgram(Vort& v) {
  v.kit.KitSetVideoMode(v.SavedVideoMode);
  v.m.Exit(0);
}

void StartUp(Vort& v) {
  const std::string& line = v.command_line;
  v.ImageNumber = 1;
  // This is the end of the whole line, not of the option: "2AX" selects 2A but has last 'X', so
  // its lines are not shaded.
  v.last = line.empty() ? '\0' : line.back();
  v.ShadedLines = v.last == 'P' || v.last == 'A';
  ClearScreen(v);
  v.option = line.substr(0, 2);
  v.second = line.size() >= 2 ? line[1] : '\0';
  // Skips the two option characters and one separator: "2S VORT640.PCX" leaves "VORT640.PCX", and
  // a bare "SS" leaves an empty name.
  v.rest = line.size() > 3 ? line.substr(3) : std::string();

  if (line.empty()) {
    ShowUsage(v);
  }
  if (v.kit.KitCpuType() < 386) {
    Fail(v, "You need a 386SX or better for this program.");
  }
  if (line == "REPORT") {
    SystemReport(v);
  }
  // Read before KitTextMode changes it, so that EndProgram can put back the mode the user had.
  v.SavedVideoMode = v.kit.KitGetVideoMode();
  v.kit.KitTextMode();
  ClearScreen(v);
  // Options starting with 0 skip the SVGA test; mode 0 gets the VGA test further down instead.
  if (line[0] != '0') {
    const int16_t chipset = v.kit.KitChipset();
    if (chipset < 1 || chipset > 20) {
      Fail(v, "You need SVGA graphics capabilities for this program.");
    }
  }
  // No mode is set for these two; the slide show takes its number from the first line of the list.
  if (v.option == "SS" || v.option == "/A") {
    return;
  }
  const auto mode =
      std::find_if(kModeOptions.begin(), kModeOptions.end(), [&](const ModeOption& o) {
        return o.option.size() == 2 ? o.option == v.option : o.option == line;
      });
  if (mode == kModeOptions.end()) {
    ShowUsage(v);
  }
  if (mode->mode_number == 0 && !IsVga(v)) {
    Fail(v, "You need VGA for this option.");
  }
  v.ModeNumber = mode->mode_number;
  // The result can be ignored, as the table holds only 0 to 5.
  SetModeNumber(v, v.ModeNumber);
}

void Entry(pc::Machine& machine) {
  Vort v(machine);
  v.command_line = NormaliseCommandLine(machine.CommandTail());
  StartUp(v);
  if (v.option == "SS") {
    // Set before the show starts, since it makes ShowPcx hold each picture for five seconds
    // instead of waiting for a key.
    v.SlideShowActive = true;
    SlideShow(v);
  }
  if (v.option == "/A") {
    UnattendedMode(v);
  }
  // "SS" has 'S' as its second character too, so the slide show has to be dispatched before this
  // test.
  if (v.second == 'S') {
    ShowPcx(v, v.rest);
    EndProgram(v);
  }
  PatternLoop(v);
}

}  // namespace vort
