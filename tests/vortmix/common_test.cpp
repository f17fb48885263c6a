// The shared helpers: bounded strings, line reader, whole numbers, key
// reading and the screen text output.
#include "vortmix/common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mix_harness.h"
#include "tests/support/support.h"

namespace vortmix {
namespace {

// Tries the shared helpers at their limits: full strings, odd line ends, numbers at the edge of 16
// bits, high key codes and the bottom right of the screen. Most tests build a Bench, which holds
// the machine, and put a Common on top of it. Input is placed in the machine first, as a file or
// as pushed keys, and the helper then takes it from there. What is left in the key buffer or on
// the screen is checked as well as the result, since the helpers work through that shared machine.
TEST(Str80, KeepsTheFirst80Characters) {
  Str80 text(std::string(100, 'a'));
  EXPECT_EQ(text.size(), 80u);
  text.Assign("abc");
  text.Append(std::string(90, 'x'));
  EXPECT_EQ(text.size(), 80u);
  EXPECT_EQ(text.Left(4), "abcx");
  // Positions count from 1, so From(4) skips the three characters "/S " and starts at the P; a
  // start beyond the end gives an empty text.
  EXPECT_EQ(Str80("/S PIC.PCX").From(4), "PIC.PCX");
  EXPECT_EQ(Str80("/S").From(4), "");
}

// The lines are the results of successive reads, in order, each with the status that tells how it
// ended.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, LineStatus>> lines;
};

TEST(LineReader, StatusesOfEveryLineEnd) {
  // A line of exactly 80 fills the buffer before its end is seen, so it comes back as Cut. The
  // next read meets only the line end and returns an empty Complete line.
  const std::string eighty(80, 'x');
  const std::vector<LineCase> cases = {
      {"crlf",
       "ab\r\ncd\r\n",
       {{"ab", LineStatus::Complete}, {"cd", LineStatus::Complete}, {"", LineStatus::EndOfFile}}},
      {"lf only reads as crlf",
       "ab\ncd\n",
       {{"ab", LineStatus::Complete}, {"cd", LineStatus::Complete}, {"", LineStatus::EndOfFile}}},
      {"last line without end",
       "ab\r\ncd",
       {{"ab", LineStatus::Complete}, {"cd", LineStatus::EndOfFile}}},
      {"empty file", "", {{"", LineStatus::EndOfFile}}},
      {"cr alone ends a line", "a\rb", {{"a", LineStatus::Complete}, {"b", LineStatus::EndOfFile}}},
      {"blank lines in lf file",
       "a\n\nb",
       {{"a", LineStatus::Complete}, {"", LineStatus::Complete}, {"b", LineStatus::EndOfFile}}},
      {"nul ends a line",
       std::string("a\0b", 3),
       {{"a", LineStatus::Complete}, {"b", LineStatus::EndOfFile}}},
      {"100 characters are cut at 80",
       std::string(100, 'y') + "\r\n",
       {{std::string(80, 'y'), LineStatus::Cut},
        {std::string(20, 'y'), LineStatus::Complete},
        {"", LineStatus::EndOfFile}}},
      {"exactly 80 then crlf gives an empty line",
       eighty + "\r\nz",
       {{eighty, LineStatus::Cut}, {"", LineStatus::Complete}, {"z", LineStatus::EndOfFile}}},
      {"exactly 80 then lf reads the same",
       eighty + "\nz",
       {{eighty, LineStatus::Cut}, {"", LineStatus::Complete}, {"z", LineStatus::EndOfFile}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    dir.Write("T.TXT", c.bytes);
    pc::Settings settings = mixtest::Headless(pc::Profile::Vga);
    settings.dos_directory = dir.path();
    mixtest::Bench bench(settings);
    uint16_t handle = 0;
    ASSERT_EQ(bench.machine.Open("t.txt", pc::Access::Read, &handle), 0);
    LineReader reader(bench.machine, handle);
    // One reader serves all reads of a case, as each goes on where the last stopped. EndOfFile can
    // come with text: "ab\r\ncd" returns cd with that status, so a caller must use the line before
    // it stops.
    for (const auto& [text, status] : c.lines) {
      Str80 line;
      EXPECT_EQ(reader.Read(&line), status);
      EXPECT_EQ(line.view(), text);
    }
    bench.machine.Close(handle);
  }
}

TEST(WholeNumber, AcceptedAndRefusedTexts) {
  // Refused text gives 0, which a caller cannot tell from a real "0". The range is symmetric:
  // -32767 is accepted, but -32768 is refused although an int16_t could hold it.
  const std::vector<std::pair<const char*, int16_t>> cases = {
      {"0", 0},      {"7", 7},       {"00042", 42}, {"32767", 32767}, {"-32767", -32767},
      {"-5", -5},    {"-0", 0},      {"", 0},       {"-", 0},         {" 5", 0},
      {"5 ", 0},     {"+5", 0},      {"12a", 0},    {"32768", 0},     {"-32768", 0},
      {"123456", 0}, {"-123456", 0}, {"--5", 0},    {"5-", 0},        {"99999", 0},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(WholeNumber(text), value) << '"' << text << '"';
  }
}

TEST(KeyReading, CodesAbove127CountAsNoKeyButAreConsumed) {
  mixtest::Bench bench(pc::Profile::Vga);
  Common common(bench.machine);
  for (int code = 128; code <= 255; ++code) {
    ASSERT_TRUE(bench.machine.PushKey({static_cast<uint8_t>(code), 0}));
    const KeyText key = ReadKeyText(common);
    // Not empty and yet not a key: a high code differs from an empty buffer only in this field and
    // in the code itself.
    EXPECT_FALSE(key.empty) << code;
    EXPECT_FALSE(key.IsKey()) << code;
    EXPECT_EQ(key.code, code);
    EXPECT_FALSE(bench.machine.KeyAvailable());
  }
  bench.machine.PushKey({'a', 0x1E});
  EXPECT_TRUE(ReadKeyText(common).IsKey());
  EXPECT_FALSE(common.ExtendedKey);
  // A function key arrives as character 0 with its scan code, 59 for F1. IsF1 needs common as well
  // as the key, because the extended flag is kept there.
  bench.machine.PushKey({0, 59});
  const KeyText f1 = ReadKeyText(common);
  EXPECT_TRUE(IsF1(common, f1));
  EXPECT_EQ(ReadKeyText(common).empty, true);
  EXPECT_FALSE(common.ExtendedKey) << "every reading clears the flag";
}

TEST(KeyReading, FlushStopsAfterAHighCodeAndWaitTakesAnyCode) {
  mixtest::Bench bench(pc::Profile::Vga);
  Common common(bench.machine);
  // The flush takes the 'a' and then the 200, which reads as no key and so ends it early.
  for (const uint8_t code : {uint8_t{'a'}, uint8_t{200}, uint8_t{'b'}}) {
    bench.machine.PushKey({code, 0});
  }
  FlushKeys(common);
  ASSERT_TRUE(bench.machine.KeyAvailable()) << "'b' stays behind the 200";
  WaitKey(common);
  EXPECT_FALSE(bench.machine.KeyAvailable());
  // With nothing else waiting, the 200 alone must end the wait, although IsKey is false for such a
  // code.
  bench.machine.PushKey({200, 0});
  WaitKey(common);
  EXPECT_FALSE(bench.machine.KeyAvailable());
}

TEST(ScreenText, WrapsAtColumn80AndScrollsAtTheBottom) {
  mixtest::Bench bench(pc::Profile::Vga);
  Common common(bench.machine);
  TextMode3(common);
  // A marker on row 0: it disappears only if the screen really scrolls.
  PrintLine(common, "top");
  bench.machine.SetCursorPosition(24, 78);
  Print(common, "AB\rC");
  // "AB" fill row 24; the wrap scrolls once, "\r" shows as its glyph.
  EXPECT_EQ(bench.machine.Cell(23, 78).ch, 'A');
  EXPECT_EQ(bench.machine.Cell(23, 79).ch, 'B');
  EXPECT_EQ(bench.machine.Cell(24, 0).ch, '\r');
  EXPECT_EQ(bench.machine.Cell(24, 1).ch, 'C');
  EXPECT_EQ(bench.machine.Cursor().row, 24);
  EXPECT_EQ(bench.machine.Cursor().column, 2);
  EXPECT_EQ(bench.machine.Cell(0, 0).ch, ' ') << "'top' scrolled away";
  // A line end on row 24 cannot move down, so it scrolls: the C goes from row 24 to row 23 and the
  // cursor returns to column 0.
  PrintLineEnd(common);
  EXPECT_EQ(bench.machine.Cursor().row, 24);
  EXPECT_EQ(bench.machine.Cursor().column, 0);
  EXPECT_EQ(bench.machine.Cell(23, 1).ch, 'C');
}

}  // namespace
}  // namespace vortmix
