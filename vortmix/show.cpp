// The show of "/A": a script of pictures, timed pattern displays, text
// pages and ANSI screens, each followed by its pause, run once or for ever.
#include "vortmix/show.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace vortmix {
namespace {

constexpr std::string_view kDefaultScript = "lumirun.scr";
constexpr std::string_view kPcxCommand = "DISPLAY PCX FILE";
constexpr std::string_view kTextCommand = "DISPLAY TEXT FILE";
constexpr std::string_view kAnsiCommand = "DISPLAY ANSI FILE";
constexpr std::string_view kPatternCommand = "SHOW SCREEN DISPLAY";
constexpr std::string_view kLoopCommand = "LOOP";
// Kept: a command is a line spelled with exactly its spaces; any other line, a comment or a near
// miss, is skipped without a word.
// Argument columns, counted from 1: one column after each keyword is skipped.
constexpr size_t kPcxArgument = 18;
constexpr size_t kTextArgument = 19;

// Eight characters a step and without a copy of the line: a show that
// loops over lines that are no commands comes here for each of them at
// every turn. A byte from 0x61 to 0x7A (a to z) loses its bit 5; the sums
// below set a byte's top bit without carrying into the next byte.
void UpperCase(Str80& line) {
  constexpr uint64_t kEvery = 0x0101010101010101u;
  const std::string_view old = line.view();
  std::array<char, Str80::kCapacity + 8> text{};
  std::memcpy(text.data(), old.data(), old.size());
  for (size_t i = 0; i < old.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, text.data() + i, 8);
    const uint64_t low = w & (kEvery * 0x7F);
    const uint64_t from_a = low + kEvery * (0x80 - 'a');
    const uint64_t past_z = low + kEvery * (0x80 - 'z' - 1);
    const uint64_t lower = from_a & ~past_z & ~w & (kEvery * 0x80);
    w ^= lower >> 2;
    std::memcpy(text.data() + i, &w, 8);
  }
  line.Assign(std::string_view(text.data(), old.size()));
}

// Parses a DISPLAY line's argument text: sets DelaySeconds, returns the
// file name.
Str80 TakeArgument(Vortmix& vm, std::string_view text) {
  const DisplayArgument argument = ParseDisplayArgument(text);
  vm.DelaySeconds = argument.delay_seconds;
  return argument.name;
}

// The pause after a display; a negative count (delay's unsigned reading
// would be hours) gives none.
void Pause(Vortmix& vm) {
  if (vm.DelaySeconds > 0) {
    vm.kit.delay(static_cast<uint16_t>(vm.DelaySeconds));
  }
}

[[noreturn]] void EndShow(Vortmix& vm) {
  TextMode3(vm);
  vm.machine.Exit(0);
}

}  // namespace

DisplayArgument ParseDisplayArgument(std::string_view text) {
  DisplayArgument result;
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    result.name = text;
    return result;
  }
  result.name = text.substr(0, comma);
  // Kept: the six characters after the comma are skipped unread, whatever they say.
  const std::string_view clause = comma + 7 <= text.size() ? text.substr(comma + 7) : "";
  const size_t s = clause.find('S');
  std::string_view number = clause;
  if (s != std::string_view::npos && s >= 1) {
    number = clause.substr(0, s - 1);
  }
  result.delay_seconds = WholeNumber(number);
  return result;
}

void LoadScript(Vortmix& vm, uint16_t handle) {
  LineReader reader(vm.machine, handle);
  int32_t index = 0;
  Str80 line;
  for (;;) {
    const LineStatus status = reader.Read(&line);
    if (index < kScriptEntries) {
      vm.ScriptLines[static_cast<size_t>(index)] = line;
    }
    if (status == LineStatus::EndOfFile) {
      break;
    }
    ++index;
  }
  vm.ScriptCount = static_cast<int16_t>(index < kScriptEntries ? index : kScriptEntries - 1);
}

void RunScriptLine(Vortmix& vm, Str80& line) {
  UpperCase(line);
  if (line.Left(kPcxCommand.size()) == kPcxCommand) {
    vm.PcxFileName = TakeArgument(vm, line.From(kPcxArgument));
    DisplayPcx(vm);
    Pause(vm);
  } else if (line == kPatternCommand) {
    SelectMode(vm);
  } else if (line == kLoopCommand) {
    vm.ScriptIndex = -1;  // the main loop's step brings it to 0
  } else if (line.Left(kTextCommand.size()) == kTextCommand) {
    vm.TextFileName = TakeArgument(vm, line.From(kTextArgument));
    TextDisplay(vm);
    Pause(vm);
    vm.machine.SetCursorPosition(0, 0);
  } else if (line.Left(kAnsiCommand.size()) == kAnsiCommand) {
    vm.TextFileName = TakeArgument(vm, line.From(kTextArgument));
    AnsiDisplay(vm);
    Pause(vm);
  }
}

void RunShow(Vortmix& vm) {
  vm.ShowMode = true;
  vm.ScriptName = vm.CommandText.From(4);
  if (vm.ScriptName.empty()) {
    vm.ScriptName = kDefaultScript;
  }
  uint16_t handle = 0;
  // Any failure to open (a directory, no permission) is met as a missing file.
  if (vm.machine.Open(vm.ScriptName, pc::Access::Read, &handle) != pc::dos_error::kNone) {
    PrintLine(vm, "Can't find script file.");
    vm.machine.Exit(0);
  }
  vm.CommandText.Clear();
  LoadScript(vm, handle);
  vm.machine.Close(handle);

  for (vm.ScriptIndex = 0; vm.ScriptIndex <= vm.ScriptCount; ++vm.ScriptIndex) {
    RunScriptLine(vm, vm.ScriptLines[static_cast<size_t>(vm.ScriptIndex)]);
    if (ReadKeyText(vm).IsKey() || vm.ShowStop) {
      break;
    }
  }
  EndShow(vm);
}

}  // namespace vortmix
