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
// The character sets that text leaves in: a terminal's and standard
// output's, as the locale names them.
enum class Charset : uint8_t { Utf8, Latin1, Ascii };
// The set of a locale's code set name (nl_langinfo(CODESET)): "UTF-8",
// "ISO-8859-1"; any other is taken as ASCII, which they all hold.
Charset CharsetNamed(std::string_view codeset);
// Appends `ch` in `set`; a character that the set lacks becomes the
// nearest ASCII one (a line of a box as - | + or =, a letter without its
// accent, a shade as . : #), and one with no near kin '?'.
void AppendInCharset(char32_t ch, Charset set, std::string* out);
// UTF-8 text in `set`, character by character as above.
std::string Utf8ToCharset(std::string_view text, Charset set);

// Reads one UTF-8 character of `text` at `*pos` and moves `*pos` past it;
// a malformed sequence gives U+FFFD. Nullopt at the end of `text`.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t* pos);

}  // namespace pc
