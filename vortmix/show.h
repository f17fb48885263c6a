// The show's script handling, open to the tests and the fuzzer: loading a
// script into ScriptLines, parsing a DISPLAY line's argument text, and
// running one line.
#pragma once

#include <cstdint>
#include <string_view>

#include "vortmix/vortmix.h"

namespace vortmix {

inline constexpr int16_t kScriptEntries = 100;
inline constexpr int16_t kDefaultPause = 60;

struct DisplayArgument {
  Str80 name;
  int16_t delay_seconds = kDefaultPause;
};

// The argument text of a DISPLAY line: the file name up to the first
// comma (unchanged, blanks kept), and the pause: the number that starts 7
// characters after the comma and ends 2 characters before the next "S";
// 60 without a comma, 0 when the number is not a plain number.
DisplayArgument ParseDisplayArgument(std::string_view text);

// Reads the open script into ScriptLines and sets ScriptCount. Lines past
// the table's 100 entries are read and dropped.
void LoadScript(Vortmix& vm, uint16_t handle);

// Upper-cases the line in place and carries it out when it is a command.
void RunScriptLine(Vortmix& vm, Str80& line);

}  // namespace vortmix
