// vortmix: patterns, pictures and shows on the standard adapters.
//
// The one struct of program-wide variables and every routine of the
// program. Start-up, detection, the mode table, the three patterns, the
// text display and the help page are in start.cpp, patterns.cpp and
// text.cpp; pictures, the capability report, the show and the ANSI
// renderer in pcx_display.cpp, report.cpp, show.cpp and ansi.cpp. Every
// vortmix/*.cpp except main.cpp (and the helpers and sweep figure that
// vortherc shares) joins vortmix_core.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vortmix/common.h"
#include "vortmix/figure.h"

namespace vortmix {

// The modes SelectMode sets, in the order HelpPage tests their flags.
enum class ModeCode : uint8_t {
  C1,
  C1A,
  C2,
  H,
  A,
  E1,
  E2,
  E3,
  E4,
  V1,
  V2,
  V3,
  V4,
  V5,
  V6,
  VS1,
  S,
};
inline constexpr int kModeCodeCount = 17;

// How a mode is set.
enum class ModeCall : uint8_t { Bios, Screenmode, Hgraph, Vga13x, Svga256 };

struct ModeEntry {
  std::string_view code;
  ModeCode flag;
  int16_t width;
  int16_t height;
  int16_t colours;
  ModeCall call;
  int16_t argument;  // BIOS mode, screenmode mode, or variant
};

// code, flag, width, height, colours, how it is set, argument
inline constexpr std::array<ModeEntry, kModeCodeCount> kModeTable{{
    {"C1", ModeCode::C1, 320, 200, 4, ModeCall::Bios, 0x04},
    {"C1A", ModeCode::C1A, 320, 200, 4, ModeCall::Screenmode, 5},
    {"C2", ModeCode::C2, 640, 200, 2, ModeCall::Bios, 0x06},
    {"H", ModeCode::H, 720, 348, 2, ModeCall::Hgraph, 0},
    {"A", ModeCode::A, 640, 400, 2, ModeCall::Screenmode, 64},
    {"E1", ModeCode::E1, 320, 200, 16, ModeCall::Bios, 0x0D},
    {"E2", ModeCode::E2, 640, 200, 16, ModeCall::Screenmode, 14},
    {"E3", ModeCode::E3, 640, 350, 2, ModeCall::Screenmode, 15},
    {"E4", ModeCode::E4, 640, 350, 16, ModeCall::Bios, 0x10},
    {"V1", ModeCode::V1, 640, 480, 2, ModeCall::Screenmode, 17},
    {"V2", ModeCode::V2, 640, 480, 16, ModeCall::Screenmode, 18},
    {"V3", ModeCode::V3, 320, 200, 256, ModeCall::Bios, 0x13},
    {"V4", ModeCode::V4, 320, 240, 256, ModeCall::Vga13x, 1},
    {"V5", ModeCode::V5, 320, 400, 256, ModeCall::Vga13x, 2},
    {"V6", ModeCode::V6, 360, 480, 256, ModeCall::Vga13x, 3},
    {"VS1", ModeCode::VS1, 800, 600, 16, ModeCall::Screenmode, 106},
    {"S", ModeCode::S, 640, 400, 256, ModeCall::Svga256, 0},
}};

// The program-wide variables, owned by start-up for the whole run.
struct Vortmix : Common {
  explicit Vortmix(pc::Machine& m) : Common(m) {}

  // Command tail: at most 80 characters, a-z upper-cased, leading blanks
  // removed, trailing blanks kept.
  Str80 CommandText;

  // Display settings, written by SelectMode (and BouncingLines); DisplayPcx
  // overwrites ColourCount with the picture's.
  int16_t DisplayWidth = 0;
  int16_t DisplayHeight = 0;
  int16_t ColourCount = 0;

  // Capability flags, written once by DetectCapabilities.
  bool HasCga4 = false;
  bool HasCga2 = false;
  bool HasMonoAdapter = false;
  bool HasHercules = false;
  bool NoGraphics = false;
  int16_t EgaVgaMemory = 0;  // KB; 0 = no EGA or VGA
  bool HasEga320 = false;
  bool HasEga640x200 = false;
  bool HasEga640x350 = false;
  bool HasEgaMono = false;
  bool HasVga2 = false;
  bool HasVga16 = false;
  bool HasMcga256 = false;

  // One flag per mode, set by SelectMode when it sets that mode; never
  // cleared. Indexed by ModeCode.
  std::array<bool, kModeCodeCount> ModeFlag{};

  bool ShowMode = false;  // "/A"
  bool ListMode = false;  // "/SS"
  bool ShowStop = false;  // a key ended the sweep during the show

  // Display timer of pattern displays in the show.
  bool TimerRunning = false;
  int16_t StartMinute = 0;
  int16_t StopMinute = 0;

  // Picture display and slide show.
  Str80 PcxFileName;
  std::array<Str80, 100> PictureList{};
  int16_t PicturePosition = 0;  // the slide show's current position, 0..98

  // Capability report.
  int16_t CpuType = 0;

  // Show script.
  Str80 ScriptName;
  std::array<Str80, 100> ScriptLines{};
  int16_t ScriptCount = 0;
  int16_t ScriptIndex = 0;
  Str80 TextFileName;  // text and ANSI displays
  int16_t DelaySeconds = 0;

  // ANSI renderer.
  std::array<Str80, 126> AnsiLines{};
  int16_t AnsiCount = 0;
  std::array<Str80, 28> AnsiTokens{};
  int16_t AnsiFg = 7;
  int16_t AnsiBg = 0;
  bool AnsiBold = false;
};

// ---- start-up and modes ------------------------------------------------------

// The program: FlushKeys, CommandText, DetectCapabilities, the switches or
// SelectMode. Always ends with exit code 0.
void VortmixMain(pc::Machine& machine);
// Builds CommandText from the command tail.
void BuildCommandText(Vortmix& vm);
// Sets the capability flags; leaves the screen in text mode 3.
void DetectCapabilities(Vortmix& vm);
// Sets the display settings and the mode for CommandText (or the automatic
// choice when it is empty) and runs the pattern or the report.
void SelectMode(Vortmix& vm);
// Sets the display settings, the mode and the mode flag of `code`.
void SetMode(Vortmix& vm, ModeCode code);
// Only the mode call of `code`, with the argument SelectMode gives it.
void SetModeOnly(Vortmix& vm, ModeCode code);
// The mode call itself: BIOS mode `argument`, or the kit routine with it.
void SetModeBy(Vortmix& vm, ModeCall call, int16_t argument);
// The table entry for a whole mode code, or nullptr.
const ModeEntry* FindModeCode(std::string_view code);

// ---- patterns ------------------------------------------------------------------

// The figure screen of the current display settings and CommandText.
SweepScreen CurrentSweepScreen(const Vortmix& vm);
void SweepPattern(Vortmix& vm);
void ShowTimer(Vortmix& vm);
void CharacterPattern(Vortmix& vm);
void BouncingLines(Vortmix& vm);

// ---- text display and help -----------------------------------------------------

void TextDisplay(Vortmix& vm);
void HelpPage(Vortmix& vm);

// ---- pictures, report, show, ANSI ------------------------------------------------

// Shows PcxFileName (or the name from CommandText / PictureList); ends the
// program, or returns when ShowMode or ListMode is set.
void DisplayPcx(Vortmix& vm);
// The list file is CommandText from its 5th character. Ends the program.
void RunSlideShow(Vortmix& vm);
// Prints the modes found and the processor; ends the program.
void CapabilityReport(Vortmix& vm);
// The show of "/A"; the script is CommandText from its 4th character, or
// "lumirun.scr". Ends the program.
void RunShow(Vortmix& vm);
// Shows TextFileName as an ANSI screen and returns.
void AnsiDisplay(Vortmix& vm);
// Carries out one ANSI token.
void RenderToken(Vortmix& vm, std::string_view token);

}  // namespace vortmix
