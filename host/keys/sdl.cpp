/*
 * Splits SDL's key presses and text events so that a character is not delivered by both. SdlKey
 * answers for named keys and for Ctrl or Alt with a character; SdlText answers for plain
 * characters and returns none under Ctrl or Alt. Both read the modifiers through SdlHeld, so they
 * agree on which of them takes a key.
 */
#include "host/keys/sdl.h"

#include "pc/cp437.h"

namespace host::keys {
namespace {

// SDL keys that are named BIOS keys.
// clang-format off
constexpr std::array<NamedKey<SDL_Keycode>, 27> kNamedKeys = {{
    {SDLK_ESCAPE, pc::KeyId::Esc},     {SDLK_RETURN, pc::KeyId::Enter},
    {SDLK_KP_ENTER, pc::KeyId::Enter}, {SDLK_TAB, pc::KeyId::Tab},
    {SDLK_BACKSPACE, pc::KeyId::Backspace},
    {SDLK_UP, pc::KeyId::Up},          {SDLK_DOWN, pc::KeyId::Down},
    {SDLK_LEFT, pc::KeyId::Left},      {SDLK_RIGHT, pc::KeyId::Right},
    {SDLK_PAGEUP, pc::KeyId::PgUp},    {SDLK_PAGEDOWN, pc::KeyId::PgDn},
    {SDLK_HOME, pc::KeyId::Home},      {SDLK_END, pc::KeyId::End},
    {SDLK_INSERT, pc::KeyId::Ins},     {SDLK_DELETE, pc::KeyId::Del},
    {SDLK_F1, pc::KeyId::F1},          {SDLK_F2, pc::KeyId::F2},
    {SDLK_F3, pc::KeyId::F3},          {SDLK_F4, pc::KeyId::F4},
    {SDLK_F5, pc::KeyId::F5},          {SDLK_F6, pc::KeyId::F6},
    {SDLK_F7, pc::KeyId::F7},          {SDLK_F8, pc::KeyId::F8},
    {SDLK_F9, pc::KeyId::F9},          {SDLK_F10, pc::KeyId::F10},
    {SDLK_F11, pc::KeyId::F11},        {SDLK_F12, pc::KeyId::F12},
}};
// clang-format on

// The keypad's keys that are cursor keys while Num Lock is off.
// clang-format off
constexpr std::array<NamedKey<SDL_Keycode>, 10> kKeypadKeys = {{
    {SDLK_KP_8, pc::KeyId::Up},    {SDLK_KP_2, pc::KeyId::Down}, {SDLK_KP_4, pc::KeyId::Left},
    {SDLK_KP_6, pc::KeyId::Right}, {SDLK_KP_9, pc::KeyId::PgUp}, {SDLK_KP_3, pc::KeyId::PgDn},
    {SDLK_KP_7, pc::KeyId::Home},  {SDLK_KP_1, pc::KeyId::End},  {SDLK_KP_0, pc::KeyId::Ins},
    {SDLK_KP_PERIOD, pc::KeyId::Del},
}};
// clang-format on

struct ModifierMask {
  uint16_t mask;
  Held held;
};

constexpr std::array<ModifierMask, 3> kModifierMasks = {{
    {KMOD_SHIFT, kShift},
    {KMOD_CTRL, kCtrl},
    {KMOD_ALT, kAlt},
}};

}  // namespace

Held SdlHeld(uint16_t mod) {
  Held held = 0;
  for (const ModifierMask& row : kModifierMasks) {
    if ((mod & row.mask) != 0) {
      held |= row.held;
    }
  }
  // Right Alt may be set along with Mode, so Alt is dropped after the loop: KMOD_RALT with
  // KMOD_MODE gives 0, and SdlText lets the character through. Ctrl stays.
  if ((mod & KMOD_MODE) != 0) {
    held &= ~kAlt;
  }
  return held;
}

std::optional<pc::Key> SdlKey(SDL_Keycode sym, uint16_t mod) {
  const Held held = SdlHeld(mod);
  if (const std::optional<pc::KeyId> id = Find(kNamedKeys, sym)) {
    return Named(*id, held);
  }
  // With Num Lock on, SDLK_KP_8 skips this table, lies above the character range below and ends as
  // nothing; its digit comes through SdlText.
  if ((mod & KMOD_NUM) == 0) {
    if (const std::optional<pc::KeyId> id = Find(kKeypadKeys, sym)) {
      return Named(*id, held);
    }
  }
  // Ctrl and Alt with a character key; plain characters come as text.
  if ((held & (kCtrl | kAlt)) != 0 && sym >= 0x20 && sym < 0x7F) {
    // SDL's key code is the key without Shift, so Ctrl+Shift+A asks for 'a' with Ctrl, which
    // outranks Shift.
    return Character(static_cast<char32_t>(sym), held);
  }
  return std::nullopt;
}

std::vector<pc::Key> SdlText(std::string_view text, uint16_t mod) {
  std::vector<pc::Key> keys;
  if ((SdlHeld(mod) & (kCtrl | kAlt)) != 0) {
    return keys;
  }
  size_t pos = 0;
  while (const std::optional<char32_t> ch = pc::DecodeUtf8(text, &pos)) {
    // A character that Typed rejects is skipped, and those after it are still read.
    if (const std::optional<pc::Key> key = Typed(*ch)) {
      keys.push_back(*key);
    }
  }
  return keys;
}

}  // namespace host::keys
