// The sweep pattern, its display timer in the show, the block-character
// pattern and the bouncing lines.
#include <algorithm>
#include <array>

#include "vortmix/vortmix.h"

namespace vortmix {

namespace {

// Cursor shapes kept as they are when the character pattern ends.
constexpr std::array<std::array<uint8_t, 2>, 3> kKeptCursorShapes{{{6, 7}, {11, 12}, {13, 14}}};
// Code page 437: the blank, the three shades and the full block. CharacterPattern throws away a
// drawn code that is not in this list.
constexpr std::array<uint8_t, 5> kPatternCharacters{32, 176, 177, 178, 219};

// The bouncing line and its eraser: coordinates and their velocities.
struct BouncingLine {
  std::array<int16_t, 4> at{};  // x1, y1, x2, y2
  // Entry i moves at[i]: MoveBouncing only turns its sign, so the speed set by StartBouncing stays
  // the same until a restart.
  std::array<int16_t, 4> velocity{};
};

// Kept below 32767, so that the int16_t step counter reaches it before it could overflow.
constexpr int16_t kBounceRestart = 32000;
constexpr int16_t kLinesKept = 500;
constexpr int16_t kColourSteps = 500;

// A scroll by 0 lines blanks the whole window. The fallbacks of 25 rows and 80 columns give the
// corner 24, 79; without them a reported 0 would turn into corner 255.
void ClearTextScreen(Vortmix& vm) {
  pc::Machine& m = vm.machine;
  const int rows = m.TextRows() > 0 ? m.TextRows() : 25;
  const int columns = m.TextColumns() > 0 ? m.TextColumns() : 80;
  m.ScrollUp(0, 0x07, 0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1));
  m.SetCursorPosition(0, 0);
}

// Needs DisplayWidth and DisplayHeight already set. The + 1 keeps a drawn 0 from leaving a
// coordinate standing still.
void StartBouncing(Vortmix& vm, BouncingLine* line) {
  line->at[0] = RandomBelow(vm, vm.DisplayWidth);
  line->at[1] = RandomBelow(vm, vm.DisplayHeight);
  line->at[2] = RandomBelow(vm, vm.DisplayWidth);
  line->at[3] = RandomBelow(vm, vm.DisplayHeight);
  line->velocity[0] = static_cast<int16_t>(RandomBelow(vm, 3) + 1);
  line->velocity[1] = static_cast<int16_t>(RandomBelow(vm, 2) + 1);
  line->velocity[2] = static_cast<int16_t>(RandomBelow(vm, 3) + 1);
  line->velocity[3] = static_cast<int16_t>(RandomBelow(vm, 2) + 1);
}

// Moves every coordinate by its velocity; one that left the screen turns
// round. It is not pulled back, so it may lie off the screen for a step.
void MoveBouncing(const Vortmix& vm, BouncingLine* line) {
  // Uses no random numbers: two lines with equal coordinates and velocities take the same path,
  // which is what lets the eraser follow the line.
  for (size_t i = 0; i < 4; ++i) {
    line->at[i] = static_cast<int16_t>(line->at[i] + line->velocity[i]);
  }
  for (size_t i = 0; i < 4; ++i) {
    const int16_t limit = i % 2 == 0 ? vm.DisplayWidth : vm.DisplayHeight;
    // With width 640, an x of 638 moving by 3 reaches 641 and its velocity becomes -3; the next
    // step brings it back to 638. One step is enough because the speed keeps its size.
    if (line->at[i] >= limit) {
      line->velocity[i] = static_cast<int16_t>(-line->velocity[i]);
    }
  }
  for (size_t i = 0; i < 4; ++i) {
    if (line->at[i] < 0) {
      line->velocity[i] = static_cast<int16_t>(-line->velocity[i]);
    }
  }
}

// Colour and draw mode are state of the kit, so the caller sets them before each call.
void DrawBouncing(Vortmix& vm, const BouncingLine& line) {
  vm.kit.drawline(line.at[0], line.at[1], line.at[2], line.at[3]);
}

}  // namespace

SweepScreen CurrentSweepScreen(const Vortmix& vm) {
  const std::string_view code = vm.CommandText;
  SweepScreen screen;
  screen.width = vm.DisplayWidth;
  screen.height = vm.DisplayHeight;
  screen.colours = vm.ColourCount;
  // These are the codes whose kModeTable rows have 2 colours; a new two-colour row needs its code
  // here too. An automatic choice leaves the text empty except for Hercules, where it stores "H"
  // for this test.
  screen.two_colour = code == "H" || code == "C2" || code == "A" || code == "V1" || code == "E3";
  // "E3" never sets a colour: its lines keep the kit's colour 7.
  screen.colour_call = code != "E3";
  return screen;
}

void SweepPattern(Vortmix& vm) {
  for (;;) {
    // Asked before each figure: the first call starts the timer, a later one ends it. A figure
    // under way is therefore finished before the display stops.
    if (vm.ShowMode) {
      ShowTimer(vm);
      if (!vm.TimerRunning) {
        return;
      }
    }
    SweepFigure(vm, CurrentSweepScreen(vm));
    const KeyText key = ReadKeyText(vm);
    if (key.empty) {
      continue;
    }
    if (IsF1(vm, key)) {
      HelpPage(vm);
      FlushKeys(vm);
      continue;
    }
    if (vm.ShowMode) {
      // The key has been taken from the keyboard here, so RunShow's own key check would miss it;
      // this flag carries the news.
      vm.ShowStop = true;
      return;
    }
    TextMode3(vm);
    vm.machine.Exit(0);
  }
}

// Starts the timer or, in the stop minute, ends it. A start in minute 10 stops at 12; 58 and 59
// both stop at 0, since minutes run only to 59.
void ShowTimer(Vortmix& vm) {
  const int16_t minute = vm.machine.Time().minute;
  if (!vm.TimerRunning) {
    vm.StartMinute = minute;
    vm.StopMinute = vm.StartMinute > 57 ? int16_t{0} : static_cast<int16_t>(vm.StartMinute + 2);
    vm.TimerRunning = true;
  } else if (minute == vm.StopMinute) {
    vm.TimerRunning = false;
  }
}

void CharacterPattern(Vortmix& vm) {
  pc::Machine& m = vm.machine;
  ClearTextScreen(vm);
  // Read before the cursor is hidden below; a shape outside the kept list is replaced by 6, 7 at
  // the end.
  const pc::CursorState cursor = m.Cursor();
  std::array<uint8_t, 2> shape{6, 7};
  for (const auto& kept : kKeptCursorShapes) {
    if (cursor.start == kept[0] && cursor.end == kept[1]) {
      shape = kept;
    }
  }
  // Bit 5 of the start line switches the cursor off.
  m.SetCursorShape(0x20, 0x00);
  Reseed(vm);
  for (;;) {
    const KeyText key = ReadKeyText(vm);
    if (IsF1(vm, key)) {
      HelpPage(vm);
      FlushKeys(vm);
    } else if (key.IsKey()) {
      m.SetCursorShape(shape[0], shape[1]);
      if (vm.ShowMode) {
        return;
      }
      ClearTextScreen(vm);
      m.Exit(0);
    }
    const auto row = static_cast<uint8_t>(RandomBelow(vm, 23) + 1);
    const auto column = static_cast<uint8_t>(RandomBelow(vm, 78) + 1);
    auto code = static_cast<uint8_t>(RandomBelow(vm, 255) + 1);
    // Codes 1 to 25 count as blanks, so with 32 itself 26 values erase while each block character
    // has one. This keeps the screen from filling up.
    if (code <= 25) {
      code = 32;
    }
    if (std::find(kPatternCharacters.begin(), kPatternCharacters.end(), code) ==
        kPatternCharacters.end()) {
      continue;
    }
    // Mirrors the cell in both axes: row 3, column 10 also gives (3, 69), (21, 10) and (21, 69).
    // Row 12 is its own mirror, so its cells are written twice.
    const std::array<std::array<uint8_t, 2>, 4> places{{
        {row, column},
        {row, static_cast<uint8_t>(79 - column)},
        {static_cast<uint8_t>(24 - row), column},
        {static_cast<uint8_t>(24 - row), static_cast<uint8_t>(79 - column)},
    }};
    for (const auto& place : places) {
      m.SetCursorPosition(place[0], place[1]);
      m.WriteCharAttr(code, vm.TextAttribute);
    }
  }
}

// Sets its mode without SetMode, so no ModeFlag is set, and leaves only by ending the program.
void BouncingLines(Vortmix& vm) {
  int16_t colour = 1;
  Reseed(vm);
  const auto settings = [&vm](int16_t width, int16_t height, int16_t colours) {
    vm.DisplayWidth = width;
    vm.DisplayHeight = height;
    vm.ColourCount = colours;
  };
  if (vm.HasHercules) {
    settings(720, 348, 2);
    vm.kit.hgraph();
  } else if (vm.HasVga16) {
    settings(640, 480, 16);
    vm.kit.screenmode(18);
  } else if (vm.HasEga640x350) {
    settings(640, 350, 16);
    vm.kit.screenmode(16);
  } else if (vm.HasCga4) {
    settings(320, 200, 4);
    vm.machine.SetVideoMode(0x04);
  } else {
    TextMode3(vm);
    vm.machine.Exit(0);
  }
  const bool two_colours = vm.ColourCount == 2;
  BouncingLine line;
  StartBouncing(vm, &line);
  // A copy, not a second random start: the eraser must retrace the line's path from the same
  // point.
  BouncingLine eraser = line;
  int16_t steps = 0;
  int16_t drawn = 0;
  int16_t colour_steps = 0;
  for (;;) {
    if (!ReadKeyText(vm).empty) {
      TextMode3(vm);
      vm.machine.Exit(0);
    }
    // The eraser is copied again after the new start, and drawn goes back to 0 so that it waits
    // its full distance once more.
    if (++steps == kBounceRestart) {
      steps = 0;
      drawn = 0;
      vm.kit.gclear();
      Reseed(vm);
      StartBouncing(vm, &line);
      eraser = line;
    }
    MoveBouncing(vm, &line);
    if (two_colours) {
      // Set at every step, because erasing leaves the draw mode at -1.
      vm.kit.setdrawmode(1);
    } else {
      // The colour moves on every 500th step, counted across restarts.
      if (++colour_steps >= kColourSteps) {
        colour_steps = 0;
        // Runs from 1 to ColourCount - 1, so with 16 colours 15 is followed by 1. Colour 0 is left
        // out because the eraser draws with it.
        colour = colour >= vm.ColourCount - 1 ? int16_t{1} : static_cast<int16_t>(colour + 1);
      }
      vm.kit.gcolor(colour);
    }
    DrawBouncing(vm, line);
    if (++drawn < kLinesKept) {
      continue;
    }
    // Holds the counter at the limit; otherwise it would go on growing with every line.
    drawn = kLinesKept;
    MoveBouncing(vm, &eraser);
    vm.kit.gcolor(0);
    if (two_colours) {
      vm.kit.setdrawmode(-1);
    }
    DrawBouncing(vm, eraser);
  }
}

}  // namespace vortmix
