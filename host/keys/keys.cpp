/*
 * Reduces what a display reports, a named key or a character with the modifiers held, to a single
 * BIOS key. Named and Character both cut the held bits to one modifier through Strongest first;
 * Character hands over to Typed unless Ctrl or Alt won.
 */
#include "host/keys/keys.h"

#include "pc/cp437.h"

namespace host::keys {
namespace {

struct Rank {
  Held bit;
  pc::Modifier modifier;
};

// The modifiers, strongest first.
constexpr std::array<Rank, 3> kRanks = {{
    {kAlt, pc::Modifier::Alt},
    {kCtrl, pc::Modifier::Ctrl},
    {kShift, pc::Modifier::Shift},
}};

}  // namespace

pc::Modifier Strongest(Held held) {
  for (const Rank& rank : kRanks) {
    if ((held & rank.bit) != 0) {
      return rank.modifier;
    }
  }
  return pc::Modifier::None;
}

std::optional<pc::Key> Named(pc::KeyId id, Held held) {
  return pc::BiosKey(id, Strongest(held));
}

std::optional<pc::Key> Typed(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) {
    return std::nullopt;
  }
  const std::optional<uint8_t> code = pc::UnicodeToCp437(ch);
  if (!code) {
    return std::nullopt;
  }
  return pc::BiosCharKey(*code);
}

std::optional<pc::Key> Character(char32_t ch, Held held) {
  const pc::Modifier modifier = Strongest(held);
  // Shift needs no code of its own here: the character already shows it, 'A' instead of 'a'.
  if (modifier != pc::Modifier::Ctrl && modifier != pc::Modifier::Alt) {
    return Typed(ch);
  }
  if (ch < 0x20 || ch >= 0x7F) {
    return std::nullopt;
  }
  return pc::BiosCharKeyWith(static_cast<uint8_t>(ch), modifier);
}

}  // namespace host::keys
