// What terminfo says about the terminal on standard output: the escape
// sequences its keys send and the strings that switch its modes.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/keyboard.h"

namespace host::term {

struct TerminalCaps {
  bool found = false;             // the terminal has a terminfo entry
  std::vector<KeySequence> keys;  // sequences that start with Esc
  std::string keypad_on;          // smkx: cursor keys send what terminfo lists
  std::string keypad_off;         // rmkx
  std::string alternate_on;       // smcup: a screen of its own
  std::string alternate_off;      // rmcup
  int colours = 0;                // -1 when terminfo gives no number
  bool rgb = false;               // RGB or Tc: 24-bit colour
};

TerminalCaps LoadTerminalCaps(int fd);

}  // namespace host::term
