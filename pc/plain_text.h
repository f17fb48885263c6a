// Text from outside (a file name from a list, a path from a setting, an
// error of the system) on its way to a terminal: what could make the
// terminal do something rather than show it is replaced, so that a message
// stays one line of text.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// `text` with every control character replaced by '?': the C0 controls,
// DEL, the C1 controls whether as single bytes (0x80-0x9F) or as UTF-8
// (U+0080-U+009F), and each byte of what is not valid UTF-8 (a stray or
// missing continuation, an overlong form, a surrogate, beyond U+10FFFF).
// Valid UTF-8 of anything else passes as it is.
std::string PlainText(std::string_view text);

// The name a message begins with, as Unix programs begin theirs: the
// program's own ("vort"), which the launcher sets before anything can go
// wrong; "vortelle" where no program was started (a test, a tool).
void SetProgramName(std::string_view name);
std::string_view ProgramName();

// The program's name, ": " and the plain text of `message`, as one line on
// standard error.
void Warn(std::string_view message);

}  // namespace pc
