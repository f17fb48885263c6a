// Keys from every display to the PC. Each display turns what it reports
// (an SDL key code, a browser's key name, a terminal's bytes) into a row of
// its table and the modifiers held; what the PC makes of them is decided
// here once: which modifier counts when several are held, and what a
// character key gives with Ctrl or Alt.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "pc/keys.h"
#include "pc/machine.h"

namespace host::keys {

// The modifier keys held with a key, as bits, the same on every display.
using Held = unsigned;
inline constexpr Held kShift = 1;
inline constexpr Held kCtrl = 2;
inline constexpr Held kAlt = 4;

// The PC has one code per key and modifier: of those held, Alt wins over
// Ctrl, and Ctrl over Shift.
pc::Modifier Strongest(Held held);

// One row of a display's table: the key as the display reports it, and the
// named BIOS key it is.
template <typename Code>
struct NamedKey {
  Code code;
  pc::KeyId id;
};

template <typename Code, size_t N>
constexpr std::optional<pc::KeyId> Find(const std::array<NamedKey<Code>, N>& table,
                                        const Code& code) {
  for (const NamedKey<Code>& row : table) {
    if (row.code == code) {
      return row.id;
    }
  }
  return std::nullopt;
}

// A named key with the modifiers held; nothing where the BIOS has no code
// for the combination.
std::optional<pc::Key> Named(pc::KeyId id, Held held);

// A character typed, whatever keys typed it: its code-page-437 code with
// the scan code of its key. Nothing for control characters and for
// characters code page 437 lacks.
std::optional<pc::Key> Typed(char32_t ch);

// A character key pressed with the modifiers held. With Ctrl or Alt it
// gives the BIOS's code for the combination (Ctrl+A 01h, Alt+X 00h 2Dh),
// and nothing where the BIOS has none (Ctrl+1) or the character is none of
// the US keyboard's; otherwise it is the character typed.
std::optional<pc::Key> Character(char32_t ch, Held held);

}  // namespace host::keys
