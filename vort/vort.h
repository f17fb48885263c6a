// vort: endless four-fold mirrored line art in the 256-colour SVGA modes,
// screen capture to PCX, the PCX viewer, the slide show, the unattended mode
// and the system report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "vort/svgakit/svgakit.h"

namespace vort {

// The uniform generator of the patterns: r in [0, 1). A reseed mixes the
// time into the state rather than replacing it.
class Random {
 public:
  void Reseed(double seconds);
  double Next();

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

inline constexpr int kNameEntries = 99;  // the slide show's name table

// The program's state for the whole run.
struct Vort {
  explicit Vort(pc::Machine& machine) : m(machine), kit(machine) {}

  pc::Machine& m;
  svgakit::SvgaKit kit;

  std::string command_line;  // normalised command tail
  std::string option;        // characters 1 and 2
  char second = '\0';        // character 2
  char last = '\0';          // the last character
  std::string rest;          // characters 4 to the end

  int16_t ModeNumber = 0;
  int16_t SavedVideoMode = 3;
  bool ShadedLines = false;
  // The next capture number, and the slide show's entry number. Captures go
  // on past 32767, so it is wider than the 16 bits it started as.
  int32_t ImageNumber = 1;
  bool SlideShowActive = false;

  // Pattern state.
  Random random;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, col = 0;
  int16_t mx1 = 0, my1 = 0, mx2 = 0, my2 = 0;

  // The slide show's names; entry 1 is the mode line.
  std::array<std::string, kNameEntries + 1> names;
  // Where the hint for a picture that is not shown is made.
  std::string HintText;

  // MinuteWindow state.
  bool window_running = false;
  int16_t start_minute = 0;
  int16_t end_minute = 0;
};

// The program's entry on the PC.
void Entry(pc::Machine& machine);

// Start-up and command line.
std::string NormaliseCommandLine(std::string_view tail);
void StartUp(Vort& v);
int16_t DetectAdapter(Vort& v);
bool IsVga(Vort& v);
pc::Key WaitKey(Vort& v);
// Sets the resolution of `mode_number` (0 to 5); false when it is no mode.
// A mode the adapter's memory cannot hold ends the program with a message.
bool SetModeNumber(Vort& v, int mode_number);
[[noreturn]] void EndProgram(Vort& v);

// Text output through the BIOS teletype, and the run-time error report.
void Write(Vort& v, std::string_view text);
void WriteLn(Vort& v, std::string_view text = {});
void ClearScreen(Vort& v);
[[noreturn]] void RunTimeError(Vort& v, std::string_view error, std::string_view where);

// A text file read line by line as the run-time library reads it: a line
// ends at CR LF, CR or LF; reading at the end of the file is an error.
class TextFile {
 public:
  TextFile(Vort& v, std::string_view name, std::string_view where);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  bool Eof();
  std::string ReadLn();

 private:
  bool Fill();
  Vort& v_;
  std::string where_;
  uint16_t handle_ = 0;
  std::array<uint8_t, 4096> buffer_{};
  size_t at_ = 0;
  size_t size_ = 0;
  bool ended_ = false;
};

// Patterns and capture.
void PatternLoop(Vort& v);
void DrawPattern(Vort& v);
void PickSegment(Vort& v);
void MirrorSegment(Vort& v);
void DrawMirroredLines(Vort& v);
void CaptureDialogue(Vort& v);
std::string CaptureName(int32_t number);

// PCX viewer, slide show, unattended mode, report.
void ShowPcx(Vort& v, std::string_view name);
// The palette test: true when a byte of the first 3 x colours is above 63.
bool PaletteIsEightBit(const svgakit::Palette& palette, int colours);
[[noreturn]] void SlideShow(Vort& v);
// Line 1 of a slide-show list as a number, taken to the nearest whole one.
int16_t ModeFromLine(std::string_view line);
[[noreturn]] void UnattendedMode(Vort& v);
bool MinuteWindow(Vort& v);
[[noreturn]] void SystemReport(Vort& v);
void ReportAdapter(Vort& v, int16_t adapter);

}  // namespace vort
