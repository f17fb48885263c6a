// BIOS keyboard codes: the character and scan code that INT 16h returns for
// each key and its Shift, Ctrl and Alt forms, and the key names that the
// headless script uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/machine.h"

namespace pc {

enum class KeyId : uint8_t {
  Esc,
  Enter,
  Space,
  Tab,
  Backspace,
  Up,
  Down,
  Left,
  Right,
  PgUp,
  PgDn,
  Home,
  End,
  Ins,
  Del,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

enum class Modifier : uint8_t { None, Shift, Ctrl, Alt };

// The BIOS code of a named key with a modifier (S-F2 is 00h 55h); nullopt
// where the BIOS gives the combination no code.
std::optional<Key> BiosKey(KeyId id, Modifier modifier);
// A character key: `ch` as its code-page-437 code with the US-layout scan
// code (0 for characters no key makes, such as typed codes 128 to 255).
// Ctrl and Alt forms of letters and digits give their control code or
// extended Alt code.
Key BiosCharKey(uint8_t ch, Modifier modifier = Modifier::None);
// The same, but nullopt where the BIOS has no code for the combination
// (Ctrl+1) rather than the character alone.
std::optional<Key> BiosCharKeyWith(uint8_t ch, Modifier modifier);
// Script key names: a single printable character, Esc, Enter, Space, Tab,
// Backspace, Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del, F1 to
// F12, with S-, C- or A- in front; chr:N; scan:N.
std::optional<Key> KeyFromName(std::string_view name);

}  // namespace pc
