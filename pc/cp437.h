// Code page 437: every byte as the Unicode character of its PC glyph
// (control codes included, 00h as a blank), and back.
#pragma once

#include <cstddef>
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
// Reads one UTF-8 character of `text` at `*pos` and moves `*pos` past it;
// a malformed sequence gives U+FFFD. Nullopt at the end of `text`.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t* pos);

}  // namespace pc
