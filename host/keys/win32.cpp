#include "host/keys/win32.h"

#include <array>

namespace host::keys {
namespace {

// Windows' virtual-key codes (winuser.h's VK_ names) that are named BIOS
// keys; the keypad without Num Lock reports these too.
// clang-format off
constexpr std::array<NamedKey<unsigned>, 26> kNamedKeys = {{
    {0x1B /* VK_ESCAPE */, pc::KeyId::Esc},    {0x0D /* VK_RETURN */, pc::KeyId::Enter},
    {0x09 /* VK_TAB */, pc::KeyId::Tab},       {0x08 /* VK_BACK */, pc::KeyId::Backspace},
    {0x26 /* VK_UP */, pc::KeyId::Up},         {0x28 /* VK_DOWN */, pc::KeyId::Down},
    {0x25 /* VK_LEFT */, pc::KeyId::Left},     {0x27 /* VK_RIGHT */, pc::KeyId::Right},
    {0x21 /* VK_PRIOR */, pc::KeyId::PgUp},    {0x22 /* VK_NEXT */, pc::KeyId::PgDn},
    {0x24 /* VK_HOME */, pc::KeyId::Home},     {0x23 /* VK_END */, pc::KeyId::End},
    {0x2D /* VK_INSERT */, pc::KeyId::Ins},    {0x2E /* VK_DELETE */, pc::KeyId::Del},
    {0x70 /* VK_F1 */, pc::KeyId::F1},         {0x71 /* VK_F2 */, pc::KeyId::F2},
    {0x72 /* VK_F3 */, pc::KeyId::F3},         {0x73 /* VK_F4 */, pc::KeyId::F4},
    {0x74 /* VK_F5 */, pc::KeyId::F5},         {0x75 /* VK_F6 */, pc::KeyId::F6},
    {0x76 /* VK_F7 */, pc::KeyId::F7},         {0x77 /* VK_F8 */, pc::KeyId::F8},
    {0x78 /* VK_F9 */, pc::KeyId::F9},         {0x79 /* VK_F10 */, pc::KeyId::F10},
    {0x7A /* VK_F11 */, pc::KeyId::F11},       {0x7B /* VK_F12 */, pc::KeyId::F12},
}};
// clang-format on

}  // namespace

Held Win32Held(bool shift, bool ctrl, bool alt, bool alt_gr) {
  Held held = shift ? kShift : 0;
  if (!alt_gr) {
    held |= (ctrl ? kCtrl : 0) | (alt ? kAlt : 0);
  }
  return held;
}

std::optional<pc::Key> Win32Key(unsigned virtual_key, char32_t character, Held held) {
  if (const std::optional<pc::KeyId> id = Find(kNamedKeys, virtual_key)) {
    return Named(*id, held);
  }
  // Ctrl and Alt with a character key; plain characters come as WM_CHAR.
  if ((held & (kCtrl | kAlt)) != 0 && character >= 0x20 && character < 0x7F) {
    const char32_t lower = character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
    return Character(lower, held);
  }
  return std::nullopt;
}

std::optional<pc::Key> Win32Char(char32_t ch, Held held) {
  if ((held & (kCtrl | kAlt)) != 0) {
    return std::nullopt;
  }
  return Typed(ch);
}

}  // namespace host::keys
