/*
 * Checks pc::PlainText first on chosen strings, then on a sweep of all 256 byte values. Printable
 * ASCII and well-formed UTF-8 come through unchanged, while controls, DEL and bytes that belong to
 * no valid character turn into question marks. The sweep has no expected string and judges the
 * output bytes alone.
 */
#include "pc/plain_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PlainText, ControlsAndWhatIsNoUtf8BecomeQuestionMarks) {
  struct Case {
    std::string_view name, text, plain;
  };
  // Each malformed byte gives its own mark, but a C1 control in its two-byte form gives just one.
  // Literals are split where a hex digit follows an escape, which would otherwise swallow it.
  const Case cases[] = {
      {"plain ASCII", "VORT640.PCX", "VORT640.PCX"},
      {"valid UTF-8 passes", "caf\xc3\xa9 \xe2\x96\x80 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x96\x80 \xf0\x9f\x98\x80"},
      {"C0 and DEL", "a\x1b[2Jb\x07\x7f\n", "a?[2Jb???"},
      {"C1 bytes: OSC ... ST",
       "\x9d"
       "2;PWNED\x9c.PCX",
       "?2;PWNED?.PCX"},
      {"C1 bytes: CSI",
       "\x9b"
       "2J",
       "?2J"},
      {"C1 as UTF-8: CSI and the first and last",
       "\xc2\x9b"
       "2J \xc2\x80\xc2\x9f",
       "?2J ??"},
      {"just past C1", "\xc2\xa0", "\xc2\xa0"},
      {"a stray continuation byte", "a\x80z", "a?z"},
      {"a lead without its continuation",
       "\xe2\x96"
       "x",
       "??x"},
      {"cut off at the end", "ok\xe2\x96", "ok??"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "?????"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80\xf8", "?????"},
      {"bytes no UTF-8 has", "\xfe\xff", "??"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pc::PlainText(c.text), c.plain);
  }
  // Whatever comes in, no byte that a terminal takes as a control goes out.
  std::string every;
  for (int i = 0; i < 256; ++i) {
    every += static_cast<char>(i);
    every += "\xc2";
    every += static_cast<char>(i);
  }
  const std::string plain = pc::PlainText(every);
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto byte = static_cast<uint8_t>(plain[i]);
    // The only valid multibyte characters in the sweep start with C2, so an 80-9F byte after
    // anything else is a bare C1 control.
    EXPECT_FALSE(
        byte < 0x20 || byte == 0x7F ||
        (byte >= 0x80 && byte <= 0x9F && (i == 0 || static_cast<uint8_t>(plain[i - 1]) != 0xC2)))
        << i;
    if (byte == 0xC2) {
      ASSERT_LT(i + 1, plain.size());
      EXPECT_GE(static_cast<uint8_t>(plain[i + 1]), 0xA0) << "U+0080-U+009F at " << i;
    }
  }
}

}  // namespace
