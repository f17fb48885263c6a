// Code page 437: every byte as the Unicode character of its PC glyph
// (control codes included, 00h as a blank), and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

char32_t Cp437ToUnicode(uint8_t byte);
// The byte whose glyph is `ch`, if any.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);
// Appends `ch` to `out` as UTF-8.
void AppendUtf8(char32_t ch, std::string* out);
// A row of code-page-437 bytes as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace pc
