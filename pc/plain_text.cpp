/*
 * Turns untrusted text into printable text and writes one-line messages to standard error.
 * PlainText walks its input with Utf8Sequence, keeping printable sequences and putting '?' for the
 * rest. The stored program name is filtered when it is set, so Warn has only the message left to
 * filter.
 */
#include "pc/plain_text.h"

#include <cstdint>
#include <cstdio>

namespace pc {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` and the
// code point it holds; 0 when it is none.
size_t Utf8Sequence(std::string_view text, char32_t* code) {
  // The text must not be empty, because the lead byte is read before any length check; the loop in
  // PlainText ensures this.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;  // a continuation byte, or a lead no code point has
  }
  if (text.size() < length) {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    value = value << 6 | (byte(i) & 0x3F);
  }
  // The bytes E0 80 80 decode to 0, below the least value 0x800 for three bytes, so they are
  // refused as overlong.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code = value;
  return length;
}

}  // namespace

std::string PlainText(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  while (!text.empty()) {
    char32_t code = 0;
    const size_t length = Utf8Sequence(text, &code);
    if (length == 0) {
      plain += '?';
      // Only one byte is dropped, so that a good character after a broken lead survives: E2 41
      // becomes "?A".
      text.remove_prefix(1);
      continue;
    }
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      plain += '?';
    } else {
      plain.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return plain;
}

namespace {
std::string& Name() {
  static std::string name = "vortelle";
  return name;
}
}  // namespace

void SetProgramName(std::string_view name) {
  Name() = PlainText(name);
}
std::string_view ProgramName() {
  return Name();
}

void Warn(std::string_view message) {
  // The newline is added after filtering, which would have turned it into '?'.
  const std::string line = Name() + ": " + PlainText(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pc
