// Every display's keys on random keystrokes of a US keyboard: a key with
// any of Shift, Ctrl, Alt (left, right or both), Caps Lock, Num Lock,
// AltGr and keys of no meaning held, as the window (SDL), the browser
// (DOM), the Windows window and the terminal report it. All of them must
// give the program the same BIOS key, the one the headless script names
// for the keystroke. Keys the PC lacks, modifier keys alone and names no
// display uses give nothing, and text typed in any script gives the same
// keys whichever display typed it.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/keys/dom.h"
#include "host/keys/sdl.h"
#include "host/keys/win32.h"
#include "host/terminal/keyboard.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace {

using host::keys::Held;
using host::keys::kAlt;
using host::keys::kCtrl;
using host::keys::kShift;
using Keys = std::vector<pc::Key>;

// The US keyboard's character keys: unshifted and shifted character, and
// the Windows virtual-key code (letters and digits are their own).
struct CharacterKey {
  char plain;
  char shifted;
  unsigned vk;
};
// clang-format off
constexpr std::array<CharacterKey, 48> kCharacterKeys = {{
    {'1', '!', '1'}, {'2', '@', '2'}, {'3', '#', '3'}, {'4', '$', '4'}, {'5', '%', '5'},
    {'6', '^', '6'}, {'7', '&', '7'}, {'8', '*', '8'}, {'9', '(', '9'}, {'0', ')', '0'},
    {'-', '_', 0xBD}, {'=', '+', 0xBB}, {'[', '{', 0xDB}, {']', '}', 0xDD},
    {'\\', '|', 0xDC}, {';', ':', 0xBA}, {'\'', '"', 0xDE}, {'`', '~', 0xC0},
    {',', '<', 0xBC}, {'.', '>', 0xBE}, {'/', '?', 0xBF}, {' ', ' ', 0x20},
    {'a', 'A', 'A'}, {'b', 'B', 'B'}, {'c', 'C', 'C'}, {'d', 'D', 'D'}, {'e', 'E', 'E'},
    {'f', 'F', 'F'}, {'g', 'G', 'G'}, {'h', 'H', 'H'}, {'i', 'I', 'I'}, {'j', 'J', 'J'},
    {'k', 'K', 'K'}, {'l', 'L', 'L'}, {'m', 'M', 'M'}, {'n', 'N', 'N'}, {'o', 'O', 'O'},
    {'p', 'P', 'P'}, {'q', 'Q', 'Q'}, {'r', 'R', 'R'}, {'s', 'S', 'S'}, {'t', 'T', 'T'},
    {'u', 'U', 'U'}, {'v', 'V', 'V'}, {'w', 'W', 'W'}, {'x', 'X', 'X'}, {'y', 'Y', 'Y'},
    {'z', 'Z', 'Z'},
}};
// clang-format on

// The named keys: the script's name, SDL's key (and the keypad's, Num Lock
// off), the DOM name, the virtual key, and what a terminal sends: the final
// byte of CSI/SS3 forms, the number of CSI n ~ forms, the Linux console's
// Esc [ [ final byte (0: none of that form).
struct NamedKey {
  const char* script;
  SDL_Keycode sdl;
  SDL_Keycode keypad;
  const char* dom;
  unsigned vk;
  char final;
  int tilde;
  char console;
};
// clang-format off
constexpr std::array<NamedKey, 26> kNamedKeys = {{
    {"Esc", SDLK_ESCAPE, 0, "Escape", 0x1B, 0, 0, 0},
    {"Enter", SDLK_RETURN, SDLK_KP_ENTER, "Enter", 0x0D, 0, 0, 0},
    {"Tab", SDLK_TAB, 0, "Tab", 0x09, 0, 0, 0},
    {"Backspace", SDLK_BACKSPACE, 0, "Backspace", 0x08, 0, 0, 0},
    {"Up", SDLK_UP, SDLK_KP_8, "ArrowUp", 0x26, 'A', 0, 0},
    {"Down", SDLK_DOWN, SDLK_KP_2, "ArrowDown", 0x28, 'B', 0, 0},
    {"Right", SDLK_RIGHT, SDLK_KP_6, "ArrowRight", 0x27, 'C', 0, 0},
    {"Left", SDLK_LEFT, SDLK_KP_4, "ArrowLeft", 0x25, 'D', 0, 0},
    {"Home", SDLK_HOME, SDLK_KP_7, "Home", 0x24, 'H', 1, 0},
    {"End", SDLK_END, SDLK_KP_1, "End", 0x23, 'F', 4, 0},
    {"PgUp", SDLK_PAGEUP, SDLK_KP_9, "PageUp", 0x21, 0, 5, 0},
    {"PgDn", SDLK_PAGEDOWN, SDLK_KP_3, "PageDown", 0x22, 0, 6, 0},
    {"Ins", SDLK_INSERT, SDLK_KP_0, "Insert", 0x2D, 0, 2, 0},
    {"Del", SDLK_DELETE, SDLK_KP_PERIOD, "Delete", 0x2E, 0, 3, 0},
    {"F1", SDLK_F1, 0, "F1", 0x70, 'P', 11, 'A'},
    {"F2", SDLK_F2, 0, "F2", 0x71, 'Q', 12, 'B'},
    {"F3", SDLK_F3, 0, "F3", 0x72, 'R', 13, 'C'},
    {"F4", SDLK_F4, 0, "F4", 0x73, 'S', 14, 'D'},
    {"F5", SDLK_F5, 0, "F5", 0x74, 0, 15, 'E'},
    {"F6", SDLK_F6, 0, "F6", 0x75, 0, 17, 0},
    {"F7", SDLK_F7, 0, "F7", 0x76, 0, 18, 0},
    {"F8", SDLK_F8, 0, "F8", 0x77, 0, 19, 0},
    {"F9", SDLK_F9, 0, "F9", 0x78, 0, 20, 0},
    {"F10", SDLK_F10, 0, "F10", 0x79, 0, 21, 0},
    {"F11", SDLK_F11, 0, "F11", 0x7A, 0, 23, 0},
    {"F12", SDLK_F12, 0, "F12", 0x7B, 0, 24, 0},
}};
// clang-format on

// The keypad's keys with Num Lock on: SDL's key, the virtual key, the digit.
struct KeypadDigit {
  SDL_Keycode sdl;
  unsigned vk;
  char ch;
};
// clang-format off
constexpr std::array<KeypadDigit, 11> kKeypadDigits = {{
    {SDLK_KP_0, 0x60, '0'}, {SDLK_KP_1, 0x61, '1'}, {SDLK_KP_2, 0x62, '2'},
    {SDLK_KP_3, 0x63, '3'}, {SDLK_KP_4, 0x64, '4'}, {SDLK_KP_5, 0x65, '5'},
    {SDLK_KP_6, 0x66, '6'}, {SDLK_KP_7, 0x67, '7'}, {SDLK_KP_8, 0x68, '8'},
    {SDLK_KP_9, 0x69, '9'}, {SDLK_KP_PERIOD, 0x6E, '.'},
}};
// clang-format on

// Names no display has a BIOS key for: modifier keys alone, dead keys and
// the like, and names close to the named keys'.
constexpr std::array<std::string_view, 16> kNoKeyNames = {
    "Shift", "Control", "Alt",     "Meta",   "AltGraph", "CapsLock", "NumLock", "Dead",
    "Clear", "F13",     "ArrowUP", "escape", "Esc",      "Enter ",   "",        "Unidentified"};

// The modifiers held, as each display reports them.
struct Modifiers {
  Held held = 0;
  uint16_t sdl = KMOD_NONE;
};

Modifiers TakeModifiers(FuzzedDataProvider& input, Held allowed) {
  // Which of each pair (left, right, both) is down; 0 is neither.
  const auto side = [&](uint16_t left, uint16_t right, Held bit, Modifiers* m) {
    const int which = (allowed & bit) != 0 ? input.ConsumeIntegralInRange<int>(0, 3) : 0;
    if (which != 0) {
      m->held |= bit;
      m->sdl |= (which & 1 ? left : 0) | (which & 2 ? right : 0);
    }
  };
  Modifiers m;
  side(KMOD_LSHIFT, KMOD_RSHIFT, kShift, &m);
  side(KMOD_LCTRL, KMOD_RCTRL, kCtrl, &m);
  side(KMOD_LALT, KMOD_RALT, kAlt, &m);
  // Keys of no meaning to the PC: the Windows keys, Scroll Lock.
  const uint16_t others = input.ConsumeIntegral<uint8_t>();
  m.sdl |= (others & 1 ? KMOD_LGUI : 0) | (others & 2 ? KMOD_RGUI : 0) | (others & 4 ? 0x8000 : 0);
  return m;
}

// The xterm modifier parameter of the keys held.
int XtermParameter(Held held) {
  return 1 + ((held & kShift) ? 1 : 0) + ((held & kAlt) ? 2 : 0) + ((held & kCtrl) ? 4 : 0);
}

// The script's name of a keystroke: the strongest modifier held (Alt, then
// Ctrl, then Shift) in front of the key.
std::string ScriptName(std::string_view key, Held held) {
  const char* prefix = (held & kAlt) ? "A-" : (held & kCtrl) ? "C-" : (held & kShift) ? "S-" : "";
  return prefix + std::string(key);
}

Keys Expected(const std::string& script) {
  Keys keys;
  if (const std::optional<pc::Key> key = pc::KeyFromName(script)) {
    keys.push_back(*key);
  }
  return keys;
}

void Add(Keys* keys, const std::optional<pc::Key>& key) {
  if (key) {
    keys->push_back(*key);
  }
}

Keys FromSdl(SDL_Keycode sym, uint16_t mod, const std::string& text) {
  Keys keys;
  Add(&keys, host::keys::SdlKey(sym, mod));
  if (!text.empty()) {
    for (const pc::Key key : host::keys::SdlText(text, mod)) {
      keys.push_back(key);
    }
  }
  return keys;
}

Keys FromDom(std::string_view key, Held held) {
  Keys keys;
  Add(&keys, host::keys::DomKey(key, held));
  return keys;
}

// A key press and then the characters it typed (WM_CHAR).
Keys FromWin32(unsigned vk, char32_t character, Held held, std::u32string_view typed) {
  Keys keys;
  Add(&keys, host::keys::Win32Key(vk, character, held));
  for (const char32_t ch : typed) {
    Add(&keys, host::keys::Win32Char(ch, held));
  }
  return keys;
}

Keys FromTerminal(std::string_view bytes) {
  host::term::KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  Keys keys;
  // Late enough that a lone Esc is the Esc key.
  while (const std::optional<host::term::Decoded> decoded =
             decoder.Next(host::term::kEscapeTimeoutUs)) {
    fuzz::Check(decoded->kind == host::term::Decoded::Kind::Key, "a break from a keystroke");
    keys.push_back(decoded->key);
  }
  return keys;
}

void Agree(const Keys& expected, const Keys& got, const char* what) {
  const bool same = std::equal(
      expected.begin(), expected.end(), got.begin(), got.end(),
      [](const pc::Key& a, const pc::Key& b) { return a.ascii == b.ascii && a.scan == b.scan; });
  fuzz::Check(same, what);
}

// What a terminal sends for a named key with the modifiers held, where a
// terminal can send it at all.
std::optional<std::string> TerminalNamed(FuzzedDataProvider& input, const NamedKey& key, Held held,
                                         bool keypad) {
  const std::string script = key.script;
  const bool plain = (held & ~kShift) == 0;  // Shift changes none of these
  if (script == "Esc") {
    return plain ? std::optional<std::string>("\x1b") : std::nullopt;
  }
  if (script == "Enter") {
    if (held == 0 && keypad) {
      return "\x1bOM";
    }
    return plain                 ? std::optional<std::string>("\r")
           : (held & kCtrl) == 0 ? std::optional<std::string>("\x1b\r")
                                 : std::nullopt;
  }
  if (script == "Tab") {
    return held == 0        ? std::optional<std::string>("\t")
           : held == kShift ? std::optional<std::string>("\x1b[Z")
                            : std::nullopt;
  }
  if (script == "Backspace") {
    const std::string byte = input.ConsumeBool() ? "\x7f" : "\x08";
    return plain                 ? std::optional<std::string>(byte)
           : (held & kCtrl) == 0 ? std::optional<std::string>("\x1b" + byte)
                                 : std::nullopt;
  }
  const std::string parameter = std::to_string(XtermParameter(held));
  const int form = input.ConsumeIntegralInRange<int>(0, 2);
  if (key.console != 0 && held == 0 && form == 0) {
    return std::string("\x1b[[") + key.console;
  }
  if (key.tilde != 0 && (key.final == 0 || form == 1)) {
    return "\x1b[" + std::to_string(key.tilde) + (held == 0 ? "" : ";" + parameter) + "~";
  }
  if (held != 0) {
    return "\x1b[1;" + parameter + key.final;
  }
  // F1 to F4 come as SS3 alone; the cursor keys as either.
  const bool ss3 = key.final >= 'P' || input.ConsumeBool();
  return std::string(ss3 ? "\x1bO" : "\x1b[") + key.final;
}

// What a terminal sends for a character key, where it can.
std::optional<std::string> TerminalCharacter(const CharacterKey& key, Held held, char typed) {
  if ((held & kCtrl) != 0 && (held & kAlt) != 0) {
    return std::nullopt;
  }
  if ((held & kAlt) != 0) {
    // Esc [ and Esc O begin sequences of their own.
    if (typed == '[' || typed == 'O') {
      return std::nullopt;
    }
    return std::string("\x1b") + typed;
  }
  if ((held & kCtrl) != 0) {
    const char c = key.plain;
    // Ctrl+C is the break; Ctrl+H, I, M and [ type Backspace, Tab, Enter
    // and Esc; Ctrl+Space and keys with no Ctrl code send other things.
    if (c >= 'a' && c <= 'z' && c != 'c' && c != 'h' && c != 'i' && c != 'm') {
      return std::string(1, static_cast<char>(c - 'a' + 1));
    }
    switch (c) {
      case '2':
        return std::string(1, '\0');
      case '6':
        return "\x1e";
      case '-':
        return "\x1f";
      case '\\':
        return "\x1c";
      case ']':
        return "\x1d";
      default:
        return std::nullopt;
    }
  }
  return std::string(1, typed);
}

void NamedStroke(FuzzedDataProvider& input) {
  const NamedKey& key = kNamedKeys[input.ConsumeIntegralInRange<size_t>(0, kNamedKeys.size() - 1)];
  const bool keypad = key.keypad != 0 && input.ConsumeBool();
  const Modifiers m = TakeModifiers(input, kShift | kCtrl | kAlt);
  // Num Lock matters to the keypad alone; Caps Lock to nothing here.
  const bool num = !keypad || key.keypad == SDLK_KP_ENTER ? input.ConsumeBool() : false;
  const uint16_t mod = m.sdl | (num ? KMOD_NUM : 0) | (input.ConsumeBool() ? KMOD_CAPS : 0);
  const Keys expected = Expected(ScriptName(key.script, m.held));

  Agree(expected, FromSdl(keypad ? key.keypad : key.sdl, mod, {}), "window: a named key");
  Agree(expected, FromDom(key.dom, m.held), "browser: a named key");
  const Held win32 = host::keys::Win32Held(m.held & kShift, m.held & kCtrl, m.held & kAlt, false);
  Agree(expected, FromWin32(key.vk, 0, win32, {}), "Windows: a named key");
  if (const std::optional<std::string> bytes = TerminalNamed(input, key, m.held, keypad)) {
    Agree(expected, FromTerminal(*bytes), "terminal: a named key");
  }
}

void CharacterStroke(FuzzedDataProvider& input) {
  const CharacterKey& key =
      kCharacterKeys[input.ConsumeIntegralInRange<size_t>(0, kCharacterKeys.size() - 1)];
  const Modifiers m = TakeModifiers(input, kShift | kCtrl | kAlt);
  const bool caps = input.ConsumeBool();
  const bool letter = key.plain >= 'a' && key.plain <= 'z';
  const bool shifted = ((m.held & kShift) != 0) != (caps && letter);
  const char typed = shifted ? key.shifted : key.plain;
  const uint16_t mod = m.sdl | (caps ? KMOD_CAPS : 0) | (input.ConsumeBool() ? KMOD_NUM : 0);
  const bool command = (m.held & (kCtrl | kAlt)) != 0;
  const std::string plain_name = key.plain == ' ' ? "Space" : std::string(1, key.plain);
  const std::string typed_name = typed == ' ' ? "Space" : std::string(1, typed);
  const Keys expected = Expected(command ? ScriptName(plain_name, m.held) : typed_name);

  // SDL reports the unshifted character as the key; the text comes too,
  // on some systems even with Ctrl or Alt.
  Agree(expected, FromSdl(key.plain, mod, std::string(1, typed)), "window: a character key");
  Agree(expected, FromDom(std::string(1, typed), m.held), "browser: a character key");
  // Windows: the key's character (upper case for letters) with the press;
  // typed, a control character with Ctrl, none with Alt (WM_SYSCHAR).
  const Held win32 = host::keys::Win32Held(m.held & kShift, m.held & kCtrl, m.held & kAlt, false);
  std::u32string chars;
  if ((m.held & kAlt) == 0) {
    chars.push_back((m.held & kCtrl) != 0 ? static_cast<char32_t>(typed & 0x1F)
                                          : static_cast<char32_t>(typed));
  }
  const char32_t vk_character = letter ? key.shifted : key.plain;
  Agree(expected, FromWin32(key.vk, vk_character, win32, chars), "Windows: a character key");
  if (const std::optional<std::string> bytes = TerminalCharacter(key, m.held, typed)) {
    Agree(expected, FromTerminal(*bytes), "terminal: a character key");
  }
}

// The keypad with Num Lock on types its digits.
void KeypadStroke(FuzzedDataProvider& input) {
  const KeypadDigit& key =
      kKeypadDigits[input.ConsumeIntegralInRange<size_t>(0, kKeypadDigits.size() - 1)];
  const Modifiers m = TakeModifiers(input, 0);
  const uint16_t mod = m.sdl | KMOD_NUM | (input.ConsumeBool() ? KMOD_CAPS : 0);
  const Keys expected = Expected(std::string(1, key.ch));
  Agree(expected, FromSdl(key.sdl, mod, std::string(1, key.ch)), "window: the keypad");
  Agree(expected, FromDom(std::string(1, key.ch), 0), "browser: the keypad");
  const std::u32string chars(1, static_cast<char32_t>(key.ch));
  Agree(expected, FromWin32(key.vk, key.ch, 0, chars), "Windows: the keypad");
  Agree(expected, FromTerminal(std::string(1, key.ch)), "terminal: the keypad");
}

// A character picked from across Unicode, printable ones mostly.
char32_t TakeCharacter(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return input.ConsumeIntegralInRange<char32_t>(0x20, 0x7E);
    case 1:
      return input.ConsumeIntegralInRange<char32_t>(0xA0, 0xFF);
    case 2:
      return input.ConsumeIntegralInRange<char32_t>(0x2500, 0x25FF);  // box drawing, shapes
    case 3:
      return input.ConsumeIntegralInRange<char32_t>(0x100, 0xD7FF);
    default:
      return input.ConsumeIntegralInRange<char32_t>(0xE000, 0x10FFFF);
  }
}

// Text typed another way (AltGr, a compose key, an input method, pasted):
// the same keys from every display, no more than one a character.
void TextStroke(FuzzedDataProvider& input) {
  const size_t count = input.ConsumeIntegralInRange<size_t>(1, 4);
  std::u32string chars;
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const char32_t ch = TakeCharacter(input);
    chars.push_back(ch);
    pc::AppendUtf8(ch, &text);
  }
  // Typed with AltGr (SDL's Mode, with or without right Alt; the browser
  // and Windows leave Ctrl and Alt out) and perhaps Shift.
  const bool alt_gr = input.ConsumeBool();
  const Modifiers m = TakeModifiers(input, kShift);
  const uint16_t mod = m.sdl | (alt_gr ? KMOD_MODE | (input.ConsumeBool() ? KMOD_RALT : 0) : 0) |
                       (input.ConsumeBool() ? KMOD_CAPS : 0) | (input.ConsumeBool() ? KMOD_NUM : 0);
  const Keys from_sdl = FromSdl(SDLK_UNKNOWN, mod, text);
  fuzz::Check(from_sdl.size() <= count, "more keys than characters typed");
  Keys from_dom;
  for (const char32_t ch : chars) {
    std::string one;
    pc::AppendUtf8(ch, &one);
    const Keys key = FromDom(one, m.held);
    from_dom.insert(from_dom.end(), key.begin(), key.end());
  }
  Agree(from_sdl, from_dom, "window and browser type text apart");
  const Held win32 = host::keys::Win32Held(m.held & kShift, alt_gr, alt_gr, alt_gr);
  // Windows: the characters alone (WM_CHAR), after a press of no key.
  Agree(from_sdl, FromWin32(0, 0, win32, chars), "window and Windows type text apart");
  Agree(from_sdl, FromTerminal(text), "window and terminal type text apart");
  // Characters of the printable ASCII range are the script's own names.
  for (const char32_t ch : chars) {
    if (ch > 0x20 && ch < 0x7F) {
      const std::string one(1, static_cast<char>(ch));
      Agree(Expected(one), FromDom(one, 0), "a printable character is not the script's key");
    }
  }
}

// Keys the PC lacks: SDL key codes outside every table (with Ctrl or Alt
// only a printable code is a character key), names of no key, virtual keys
// outside the table.
void UnknownStroke(FuzzedDataProvider& input) {
  const Modifiers m = TakeModifiers(input, kShift | kCtrl | kAlt);
  const uint16_t mod = m.sdl | input.ConsumeIntegral<uint16_t>();
  auto sym = static_cast<SDL_Keycode>(input.ConsumeIntegral<uint32_t>());
  bool known = sym >= 0x20 && sym < 0x7F;
  for (const NamedKey& key : kNamedKeys) {
    known = known || sym == key.sdl || sym == key.keypad;
  }
  if (!known) {
    fuzz::Check(!host::keys::SdlKey(sym, mod), "an SDL key the PC lacks gave a key");
  }
  std::string name =
      input.ConsumeBool()
          ? std::string(
                kNoKeyNames[input.ConsumeIntegralInRange<size_t>(0, kNoKeyNames.size() - 1)])
          : input.ConsumeRandomLengthString(12);
  size_t pos = 0;
  const std::optional<char32_t> one = pc::DecodeUtf8(name, &pos);
  bool named = false;
  for (const NamedKey& key : kNamedKeys) {
    named = named || name == key.dom;
  }
  if (!named && name != " " && !(one && pos == name.size())) {
    fuzz::Check(!host::keys::DomKey(name, m.held), "a DOM name of no key gave a key");
  }
  const unsigned vk = input.ConsumeIntegral<uint8_t>();
  const char32_t character = input.ConsumeIntegral<uint32_t>();
  bool vk_named = false;
  for (const NamedKey& key : kNamedKeys) {
    vk_named = vk_named || vk == key.vk;
  }
  if (!vk_named && (m.held & (kCtrl | kAlt)) == 0) {
    fuzz::Check(!host::keys::Win32Key(vk, character, m.held), "a virtual key the PC lacks");
  }
  if (!vk_named && (character < 0x20 || character >= 0x7F)) {
    fuzz::Check(!host::keys::Win32Key(vk, character, m.held), "a virtual key of no character");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  for (int stroke = 0; stroke < 64 && input.remaining_bytes() > 0; ++stroke) {
    switch (input.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        NamedStroke(input);
        break;
      case 1:
        CharacterStroke(input);
        break;
      case 2:
        KeypadStroke(input);
        break;
      case 3:
        TextStroke(input);
        break;
      default:
        UnknownStroke(input);
        break;
    }
  }
  return 0;
}
