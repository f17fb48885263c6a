// The ANSI renderer: a text file with colour and cursor sequences on the
// 80 x 25 colour text screen. Sequences are recognised by the letters they
// hold rather than parsed, and text is shown only where it follows one.
#include "vortmix/ansi.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vortmix {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr int16_t kLastLine = 125;  // AnsiLines holds 126
constexpr int kLastRow = 24;
constexpr int kLastColumn = 79;
constexpr int kLastDownRow = 23;  // cursor down stops a row short of the bottom
constexpr uint8_t kPlainAttribute = 7;

enum class Colour : uint8_t { Reset, Bold, Fg, Bg };

struct ColourCode {
  std::string_view code;
  Colour kind;
  int16_t value;       // colour number
  int16_t bold_value;  // foreground when bold
};

// parameter, what it sets, PC colour, PC colour when bold
constexpr std::array<ColourCode, 18> kColourCodes{{
    {"0", Colour::Reset, 7, 7},
    {"1", Colour::Bold, 15, 15},
    {"30", Colour::Fg, 0, 8},
    {"31", Colour::Fg, 4, 12},
    {"32", Colour::Fg, 2, 10},
    {"33", Colour::Fg, 6, 14},
    {"34", Colour::Fg, 1, 9},
    {"35", Colour::Fg, 5, 13},
    {"36", Colour::Fg, 3, 11},
    {"37", Colour::Fg, 7, 15},
    {"40", Colour::Bg, 0, 0},
    {"41", Colour::Bg, 4, 4},
    {"42", Colour::Bg, 2, 2},
    {"43", Colour::Bg, 6, 6},
    {"44", Colour::Bg, 1, 1},
    {"45", Colour::Bg, 5, 5},
    {"46", Colour::Bg, 3, 3},
    {"47", Colour::Bg, 7, 7},
}};

constexpr size_t npos = std::string_view::npos;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// X occurs in the token and a digit stands just before its first occurrence.
bool Numbered(std::string_view t, char x) {
  const size_t at = t.find(x);
  return at != npos && at > 0 && IsDigit(t[at - 1]);
}

// The text after the first "[" (from the start without one) up to the
// first `end`; empty when `end` comes first.
std::string_view Between(std::string_view t, size_t end) {
  const size_t open = t.find('[');
  const size_t start = open == npos ? 0 : open + 1;
  return end > start ? t.substr(start, end - start) : std::string_view{};
}

int16_t Count(std::string_view t, char x) {
  return WholeNumber(Between(t, t.find(x)));
}

// The distance of a cursor move by letter X: 1 when the token starts with
// ESC "[" X and X has that one-step form, else the count when X is
// numbered; none when neither.
std::optional<int> Move(std::string_view t, char x, bool one_step_form) {
  if (one_step_form && t.size() >= 3 && t[0] == kEsc && t[1] == '[' && t[2] == x) {
    return 1;
  }
  if (Numbered(t, x)) {
    return Count(t, x);
  }
  return std::nullopt;
}

std::string_view Tail(std::string_view t, char x) {
  return t.substr(t.find(x) + 1);
}

// Prints the tail after X; true when there was one.
bool PrintTail(Vortmix& vm, std::string_view t, char x) {
  const std::string_view tail = Tail(t, x);
  if (tail.empty()) {
    return false;
  }
  Print(vm, tail);
  return true;
}

struct Position {
  int row;
  int column;
};

Position CursorAt(Vortmix& vm) {
  const pc::CursorState c = vm.machine.Cursor();
  return {c.row, c.column};
}

void MoveTo(Vortmix& vm, int row, int column) {
  vm.machine.SetCursorPosition(static_cast<uint8_t>(std::clamp(row, 0, kLastRow)),
                               static_cast<uint8_t>(std::clamp(column, 0, kLastColumn)));
}

// A vertical move by `delta` rows: up stops at row 0, down at row 23,
// whichever way the sign of the count sends it. An upward move by no rows
// stays where it is, on row 24 too; a downward one stops at row 23 even then.
void MoveRows(Vortmix& vm, int delta, bool up) {
  const Position at = CursorAt(vm);
  const bool upward = delta < 0 || (delta == 0 && up);
  const int row = upward ? std::max(0, at.row + delta) : std::min(kLastDownRow, at.row + delta);
  MoveTo(vm, row, at.column);
}

void MoveColumns(Vortmix& vm, int delta) {
  const Position at = CursorAt(vm);
  MoveTo(vm, at.row, at.column + delta);
}

void ApplyColour(Vortmix& vm, std::string_view parameter) {
  for (const ColourCode& code : kColourCodes) {
    if (code.code != parameter) {
      continue;
    }
    switch (code.kind) {
      case Colour::Reset:
        vm.AnsiFg = 7;
        vm.AnsiBg = 0;
        vm.AnsiBold = false;
        break;
      case Colour::Bold:
        vm.AnsiFg = 15;
        vm.AnsiBold = true;
        break;
      case Colour::Fg:
        vm.AnsiFg = vm.AnsiBold ? code.bold_value : code.value;
        break;
      case Colour::Bg:
        vm.AnsiBg = code.value;
        break;
    }
    vm.TextAttribute = static_cast<uint8_t>(vm.AnsiBg * 16 + vm.AnsiFg);
    return;
  }
}

void ColourParameters(Vortmix& vm, std::string_view t) {
  std::string_view list = Between(t, t.find('m'));
  for (bool first = true;; first = false) {
    const size_t semicolon = list.find(';');
    const std::string_view parameter = list.substr(0, semicolon);
    if (!first && parameter.empty()) {
      return;  // an empty parameter after the first ends the list
    }
    ApplyColour(vm, parameter);
    if (semicolon == npos) {
      return;
    }
    list.remove_prefix(semicolon + 1);
  }
}

void PrintOpenError(Vortmix& vm, uint16_t error) {
  if (error == pc::dos_error::kFileNotFound) {
    PrintLine(vm, "File not found.");
  } else if (error == pc::dos_error::kPathNotFound) {
    PrintLine(vm, "Path not found.");
  }
}

}  // namespace

void RenderToken(Vortmix& vm, std::string_view t) {
  if (Numbered(t, 'm')) {
    ColourParameters(vm, t);
    PrintTail(vm, t, 'm');
    return;
  }
  // Kept: only a token that is exactly ESC [2J clears the screen; "ESC [2Jx" does not.
  if (t == kClearScreen) {
    vm.machine.ScrollUp(0, kPlainAttribute, 0, 0, kLastRow, kLastColumn);
    vm.machine.SetCursorPosition(0, 0);
    return;
  }
  // Each cursor test that moves without a tail goes on to the next test.
  if (const std::optional<int> up = Move(t, 'A', false)) {
    MoveRows(vm, -*up, true);
    if (PrintTail(vm, t, 'A')) {
      return;
    }
  }
  if (const std::optional<int> down = Move(t, 'B', true)) {
    MoveRows(vm, *down, false);
    if (PrintTail(vm, t, 'B')) {
      return;
    }
  }
  if (const std::optional<int> right = Move(t, 'C', true)) {
    MoveColumns(vm, *right);
    if (PrintTail(vm, t, 'C')) {
      return;
    }
  }
  if (const std::optional<int> left = Move(t, 'D', false)) {
    MoveColumns(vm, -*left);
    if (PrintTail(vm, t, 'D')) {
      return;
    }
  }
  const size_t h = t.find('H');
  if (Numbered(t, 'H') && t.substr(0, h).find(';') != npos) {
    const size_t semicolon = t.find(';');
    const int16_t row = WholeNumber(Between(t, semicolon));
    const int16_t column =
        WholeNumber(h > semicolon ? t.substr(semicolon + 1, h - semicolon - 1) : "");
    MoveTo(vm, row - 1, column - 1);  // numbers count from 1; clamped to the screen
    if (PrintTail(vm, t, 'H')) {
      return;
    }
  }
  const size_t u = t.find('u');
  // Kept: a token ending in "u" counts as a cursor restore whatever comes before it; the cursor
  // does not move.
  if (u != npos && (t.back() == 'u' || t.substr(0, u + 1) == "\x1b[u")) {
    PrintTail(vm, t, 'u');
  }
}

void RenderLine(Vortmix& vm, std::string_view line) {
  size_t count = 0;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(kEsc, start + 1);
    if (end == npos) {
      end = line.size();
    }
    const std::string_view token = line.substr(start, end - start);
    // The table holds 28; a longer line's tokens are all carried out.
    if (count < vm.AnsiTokens.size()) {
      vm.AnsiTokens[count] = token;
    }
    ++count;
    RenderToken(vm, token);
    start = end;
  }
}

void AnsiDisplay(Vortmix& vm) {
  TextMode3(vm);
  vm.AnsiFg = 7;
  vm.AnsiBg = 0;
  uint16_t handle = 0;
  const uint16_t error = vm.machine.Open(vm.TextFileName, pc::Access::Read, &handle);
  PrintOpenError(vm, error);
  if (error != pc::dos_error::kNone) {
    return;
  }
  {
    LineReader reader(vm.machine, handle);
    int16_t index = 0;
    Str80 line;
    Str80 dropped;
    for (;;) {
      LineStatus status = reader.Read(&line);
      if (status == LineStatus::Cut) {
        status = reader.Read(&dropped);  // the rest of an over-long line is lost
      }
      if (index <= kLastLine) {
        vm.AnsiLines[static_cast<size_t>(index)] = line;
        vm.AnsiCount = index;
      }
      if (status == LineStatus::EndOfFile) {
        break;
      }
      if (index <= kLastLine) {
        ++index;
      }
    }
  }
  vm.machine.Close(handle);

  for (int16_t i = 0; i <= vm.AnsiCount; ++i) {
    for (Str80& token : vm.AnsiTokens) {
      token.Clear();
    }
    RenderLine(vm, vm.AnsiLines[static_cast<size_t>(i)]);
  }
  for (int16_t i = 0; i <= vm.AnsiCount; ++i) {
    vm.AnsiLines[static_cast<size_t>(i)].Clear();
  }
  vm.AnsiCount = 0;
}

}  // namespace vortmix
