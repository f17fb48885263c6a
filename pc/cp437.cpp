// Code page 437, the character set of the PC's text modes and of its files.
// Every byte has a glyph in the video font, control codes included, so the
// map is total: 01h-1Fh are the PC's symbols (smileys, suits, arrows), 7Fh
// is the house, 00h shows as a blank and FFh as a no-break space.
#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace pc {
namespace {

// Unicode of each byte, 16 bytes a row: row N holds bytes N0h-NFh.
// clang-format off
constexpr std::array<char32_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// The nearest ASCII character of each byte's glyph, for a character set
// that lacks the glyph: one character each, so that a screen's rows keep
// their columns. Rows as in kCp437; 20h-7Eh are themselves.
constexpr std::string_view kNearestAscii =
    " oo*****#o#o+***"  // 00
    "><|!PS_|^v><L-^v"  // 10
    "                "  // 20-7F: not used
    "                "
    "                "
    "                "
    "                "
    "               ^"
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    ".:#|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFOOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0
static_assert(kNearestAscii.size() == 256);

// Characters that look the same as a glyph of the map and are often typed
// in its place (Greek beta for sharp s, micro for mu, ...).
constexpr std::array<std::pair<char32_t, uint8_t>, 8> kAliases = {{
    {0x03B2, 0xE1},  // β
    {0x03BC, 0xE6},  // μ
    {0x2126, 0xEA},  // Ω ohm sign
    {0x2205, 0xED},  // ∅
    {0x03D5, 0xED},  // ϕ
    {0x2208, 0xEE},  // ∈
    {0x2211, 0xE4},  // ∑
    {0x22C5, 0xF9},  // ⋅
}};

struct ReverseEntry {
  char32_t ch;
  uint8_t byte;
};

// Unicode to byte, sorted by code point. Blank and the ASCII controls map
// to their own codes (00h has no glyph of its own to come back from).
const std::vector<ReverseEntry>& ReverseMap() {
  static const std::vector<ReverseEntry> map = [] {
    std::vector<ReverseEntry> entries;
    for (int b = 255; b >= 1; --b) {
      entries.push_back({kCp437[b], static_cast<uint8_t>(b)});
    }
    for (const auto& [ch, byte] : kAliases) {
      entries.push_back({ch, byte});
    }
    for (char32_t c = 0; c < 0x20; ++c) {
      entries.push_back({c, static_cast<uint8_t>(c)});
    }
    entries.push_back({0x7F, 0x7F});
    // Stable, so the first entry of a code point wins: 20h for the blank.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ReverseEntry& a, const ReverseEntry& b) { return a.ch < b.ch; });
    auto last =
        std::unique(entries.begin(), entries.end(),
                    [](const ReverseEntry& a, const ReverseEntry& b) { return a.ch == b.ch; });
    entries.erase(last, entries.end());
    return entries;
  }();
  return map;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  return kCp437[byte];
}

std::optional<uint8_t> UnicodeToCp437(char32_t ch) {
  const auto& map = ReverseMap();
  auto it = std::lower_bound(map.begin(), map.end(), ch,
                             [](const ReverseEntry& e, char32_t c) { return e.ch < c; });
  if (it == map.end() || it->ch != ch) {
    return std::nullopt;
  }
  return it->byte;
}

void AppendUtf8(char32_t ch, std::string* out) {
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    ch = 0xFFFD;
  }
  if (ch < 0x80) {
    out->push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    AppendUtf8(kCp437[static_cast<uint8_t>(c)], &out);
  }
  return out;
}

std::optional<char32_t> DecodeUtf8(std::string_view text, size_t* pos) {
  if (*pos >= text.size()) {
    return std::nullopt;
  }
  const auto lead = static_cast<uint8_t>(text[*pos]);
  int length = 0;
  char32_t ch = 0;
  if (lead < 0x80) {
    *pos += 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    *pos += 1;
    return char32_t{0xFFFD};
  }
  if (*pos + static_cast<size_t>(length) > text.size()) {
    *pos = text.size();
    return char32_t{0xFFFD};
  }
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[*pos + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      *pos += static_cast<size_t>(i);
      return char32_t{0xFFFD};
    }
    ch = (ch << 6) | (next & 0x3F);
  }
  *pos += static_cast<size_t>(length);
  // Overlong forms, surrogates and code points past U+10FFFF are not characters.
  constexpr std::array<char32_t, 5> kMinimum = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kMinimum[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return char32_t{0xFFFD};
  }
  return ch;
}

Charset CharsetNamed(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_') {
      name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  if (name == "UTF8") {
    return Charset::Utf8;
  }
  if (name == "ISO88591" || name == "LATIN1") {
    return Charset::Latin1;
  }
  return Charset::Ascii;
}

void AppendInCharset(char32_t ch, Charset set, std::string* out) {
  if (set == Charset::Utf8) {
    AppendUtf8(ch, out);
    return;
  }
  if (ch < 0x80 || (set == Charset::Latin1 && ch >= 0xA0 && ch <= 0xFF)) {
    *out += static_cast<char>(ch);
    return;
  }
  const std::optional<uint8_t> byte = UnicodeToCp437(ch);
  *out += byte ? (*byte >= 0x20 && *byte < 0x7F ? static_cast<char>(*byte) : kNearestAscii[*byte])
               : '?';
}

std::string Utf8ToCharset(std::string_view text, Charset set) {
  if (set == Charset::Utf8) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (const std::optional<char32_t> ch = DecodeUtf8(text, &pos)) {
    AppendInCharset(*ch, set, &out);
  }
  return out;
}

}  // namespace pc
