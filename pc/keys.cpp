// INT 16h key codes of a US enhanced keyboard. The BIOS reports a key as a
// character code and a scan code; keys without a character (function keys,
// the cursor block, Alt combinations) give character 00h and a scan code of
// their own for each modifier. The grey cursor keys report 00h rather than
// E0h here, so programs that test for 00h see them.
#include "pc/keys.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>

#include "pc/cp437.h"

namespace pc {
namespace {

// A code: character in the low byte, scan code in the high byte, as AX
// comes back from INT 16h. kNone: the BIOS has no code for the combination.
constexpr uint16_t kNone = 0xFFFF;

struct NamedKey {
  std::string_view name;
  KeyId id;
  uint16_t plain, shift, ctrl, alt;
};

// One row per named key: script name, id, then its code alone and with
// Shift, Ctrl and Alt.
// clang-format off
constexpr std::array<NamedKey, 27> kNamedKeys = {{
    {"Esc",       KeyId::Esc,       0x011B, 0x011B, 0x011B, 0x0100},
    {"Enter",     KeyId::Enter,     0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Space",     KeyId::Space,     0x3920, 0x3920, 0x3920, 0x3920},
    {"Tab",       KeyId::Tab,       0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Backspace", KeyId::Backspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Up",        KeyId::Up,        0x4800, 0x4800, 0x8D00, 0x9800},
    {"Down",      KeyId::Down,      0x5000, 0x5000, 0x9100, 0xA000},
    {"Left",      KeyId::Left,      0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"Right",     KeyId::Right,     0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"PgUp",      KeyId::PgUp,      0x4900, 0x4900, 0x8400, 0x9900},
    {"PgDn",      KeyId::PgDn,      0x5100, 0x5100, 0x7600, 0xA100},
    {"Home",      KeyId::Home,      0x4700, 0x4700, 0x7700, 0x9700},
    {"End",       KeyId::End,       0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"Ins",       KeyId::Ins,       0x5200, 0x5200, 0x9200, 0xA200},
    {"Del",       KeyId::Del,       0x5300, 0x5300, 0x9300, 0xA300},
    {"F1",        KeyId::F1,        0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2",        KeyId::F2,        0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3",        KeyId::F3,        0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4",        KeyId::F4,        0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5",        KeyId::F5,        0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6",        KeyId::F6,        0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7",        KeyId::F7,        0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8",        KeyId::F8,        0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9",        KeyId::F9,        0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10",       KeyId::F10,       0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11",       KeyId::F11,       0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12",       KeyId::F12,       0x8600, 0x8800, 0x8A00, 0x8C00},
}};
// clang-format on

struct CharKey {
  uint8_t scan;
  char plain, shifted;
  uint16_t ctrl, alt;
};

// One row per character key of the US layout: scan code, the characters it
// types without and with Shift, and its Ctrl and Alt codes.
// clang-format off
constexpr std::array<CharKey, 48> kCharKeys = {{
    {0x02, '1', '!', kNone, 0x7800},  {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', kNone, 0x7A00},  {0x05, '4', '$', kNone, 0x7B00},
    {0x06, '5', '%', kNone, 0x7C00},  {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', kNone, 0x7E00},  {0x09, '8', '*', kNone, 0x7F00},
    {0x0A, '9', '(', kNone, 0x8000},  {0x0B, '0', ')', kNone, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200}, {0x0D, '=', '+', kNone, 0x8300},
    {0x10, 'q', 'Q', 0x1011, 0x1000}, {0x11, 'w', 'W', 0x1117, 0x1100},
    {0x12, 'e', 'E', 0x1205, 0x1200}, {0x13, 'r', 'R', 0x1312, 0x1300},
    {0x14, 't', 'T', 0x1414, 0x1400}, {0x15, 'y', 'Y', 0x1519, 0x1500},
    {0x16, 'u', 'U', 0x1615, 0x1600}, {0x17, 'i', 'I', 0x1709, 0x1700},
    {0x18, 'o', 'O', 0x180F, 0x1800}, {0x19, 'p', 'P', 0x1910, 0x1900},
    {0x1A, '[', '{', 0x1A1B, 0x1A00}, {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x1E, 'a', 'A', 0x1E01, 0x1E00}, {0x1F, 's', 'S', 0x1F13, 0x1F00},
    {0x20, 'd', 'D', 0x2004, 0x2000}, {0x21, 'f', 'F', 0x2106, 0x2100},
    {0x22, 'g', 'G', 0x2207, 0x2200}, {0x23, 'h', 'H', 0x2308, 0x2300},
    {0x24, 'j', 'J', 0x240A, 0x2400}, {0x25, 'k', 'K', 0x250B, 0x2500},
    {0x26, 'l', 'L', 0x260C, 0x2600}, {0x27, ';', ':', kNone, 0x2700},
    {0x28, '\'', '"', kNone, 0x2800}, {0x29, '`', '~', kNone, 0x2900},
    {0x2B, '\\', '|', 0x2B1C, 0x2B00}, {0x2C, 'z', 'Z', 0x2C1A, 0x2C00},
    {0x2D, 'x', 'X', 0x2D18, 0x2D00}, {0x2E, 'c', 'C', 0x2E03, 0x2E00},
    {0x2F, 'v', 'V', 0x2F16, 0x2F00}, {0x30, 'b', 'B', 0x3002, 0x3000},
    {0x31, 'n', 'N', 0x310E, 0x3100}, {0x32, 'm', 'M', 0x320D, 0x3200},
    {0x33, ',', '<', kNone, 0x3300},  {0x34, '.', '>', kNone, 0x3400},
    {0x35, '/', '?', kNone, 0x3500},  {0x39, ' ', ' ', 0x3920, 0x3920},
}};
// clang-format on

constexpr Key FromCode(uint16_t code) {
  return Key{static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)};
}

const CharKey* FindCharKey(uint8_t ch) {
  for (const CharKey& row : kCharKeys) {
    if (static_cast<uint8_t>(row.plain) == ch || static_cast<uint8_t>(row.shifted) == ch) {
      return &row;
    }
  }
  return nullptr;
}

// The key a character makes with a modifier; nullopt where the BIOS has no
// code for it (Ctrl+1, Alt+a typed as a code-page character...).
std::optional<Key> CharKeyCode(uint8_t ch, Modifier modifier) {
  const CharKey* row = FindCharKey(ch);
  switch (modifier) {
    case Modifier::None:
    case Modifier::Shift:
      break;
    case Modifier::Ctrl:
      if (row == nullptr || row->ctrl == kNone) {
        return std::nullopt;
      }
      return FromCode(row->ctrl);
    case Modifier::Alt:
      if (row == nullptr || row->alt == kNone) {
        return std::nullopt;
      }
      return FromCode(row->alt);
  }
  if (row != nullptr) {
    return Key{ch, row->scan};
  }
  // Control codes come from the keys that type them: Enter, Esc, Tab,
  // Backspace, or Ctrl with a letter.
  switch (ch) {
    case 0x0D:
      return FromCode(0x1C0D);
    case 0x1B:
      return FromCode(0x011B);
    case 0x09:
      return FromCode(0x0F09);
    case 0x08:
      return FromCode(0x0E08);
    default:
      break;
  }
  for (const CharKey& r : kCharKeys) {
    if (r.ctrl != kNone && (r.ctrl & 0xFF) == ch && ch != 0) {
      return FromCode(r.ctrl);
    }
  }
  return Key{ch, 0};
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "59" or "0x3B": a byte value.
std::optional<uint8_t> ParseByte(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) {
    return std::nullopt;
  }
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (ec != std::errc() || ptr != end || value > 255) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

// A name that is a single character: printable ASCII, or one UTF-8
// character of code page 437 (typed with no scan code).
std::optional<uint8_t> SingleCharacter(std::string_view name) {
  if (name.size() == 1) {
    const auto c = static_cast<uint8_t>(name[0]);
    if (c > 0x20 && c < 0x7F) {
      return c;
    }
    return std::nullopt;
  }
  size_t pos = 0;
  std::optional<char32_t> ch = DecodeUtf8(name, &pos);
  if (!ch || pos != name.size() || *ch < 0x80) {
    return std::nullopt;
  }
  std::optional<uint8_t> byte = UnicodeToCp437(*ch);
  if (!byte || *byte < 0x80) {
    return std::nullopt;
  }
  return byte;
}

}  // namespace

std::optional<Key> BiosKey(KeyId id, Modifier modifier) {
  for (const NamedKey& row : kNamedKeys) {
    if (row.id != id) {
      continue;
    }
    uint16_t code = row.plain;
    switch (modifier) {
      case Modifier::None:
        code = row.plain;
        break;
      case Modifier::Shift:
        code = row.shift;
        break;
      case Modifier::Ctrl:
        code = row.ctrl;
        break;
      case Modifier::Alt:
        code = row.alt;
        break;
    }
    if (code == kNone) {
      return std::nullopt;
    }
    return FromCode(code);
  }
  return std::nullopt;
}

Key BiosCharKey(uint8_t ch, Modifier modifier) {
  if (std::optional<Key> key = CharKeyCode(ch, modifier)) {
    return *key;
  }
  // No code for the combination: the character alone.
  return CharKeyCode(ch, Modifier::None).value_or(Key{ch, 0});
}

std::optional<Key> BiosCharKeyWith(uint8_t ch, Modifier modifier) {
  return CharKeyCode(ch, modifier);
}

std::optional<Key> KeyFromName(std::string_view name) {
  if (name.size() > 4 && name.substr(0, 4) == "chr:") {
    if (std::optional<uint8_t> n = ParseByte(name.substr(4))) {
      return Key{*n, 0};
    }
    return std::nullopt;
  }
  if (name.size() > 5 && name.substr(0, 5) == "scan:") {
    if (std::optional<uint8_t> n = ParseByte(name.substr(5))) {
      return Key{0, *n};
    }
    return std::nullopt;
  }
  if (std::optional<uint8_t> ch = SingleCharacter(name)) {
    return CharKeyCode(*ch, Modifier::None);
  }

  Modifier modifier = Modifier::None;
  if (name.size() > 2 && name[1] == '-') {
    switch (name[0]) {
      case 'S':
      case 's':
        modifier = Modifier::Shift;
        break;
      case 'C':
      case 'c':
        modifier = Modifier::Ctrl;
        break;
      case 'A':
      case 'a':
        modifier = Modifier::Alt;
        break;
      default:
        return std::nullopt;
    }
    name.remove_prefix(2);
  }
  for (const NamedKey& row : kNamedKeys) {
    if (EqualsIgnoreCase(row.name, name)) {
      return BiosKey(row.id, modifier);
    }
  }
  // C-x and A-x: Ctrl and Alt with a character key; S-x: a shifted letter.
  if (modifier != Modifier::None && name.size() == 1) {
    const auto c = static_cast<uint8_t>(name[0]);
    if (c <= 0x20 || c >= 0x7F) {
      return std::nullopt;
    }
    if (modifier == Modifier::Shift) {
      if (std::isalpha(c) == 0) {
        return std::nullopt;
      }
      return CharKeyCode(static_cast<uint8_t>(std::toupper(c)), Modifier::None);
    }
    return CharKeyCode(c, modifier);
  }
  return std::nullopt;
}

}  // namespace pc
