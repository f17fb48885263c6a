// The phrase rules of the "Find: " entry and the case forms of the search.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "vortread/reader.h"

namespace vortread {
namespace {

TEST(Phrase, TakenFromTheEntry) {
  struct Case {
    std::string_view entry;
    std::string_view phrase;
  };
  const Case cases[] = {
      {"word", "word"},
      {"a, b", "a"},
      {"\"a, b\"", "a, b"},
      {"\"a, b\" and more", "a, b"},
      {"\"unclosed, quote", "unclosed, quote"},
      {" \t  lead", "lead"},
      {"trail  ", "trail  "},
      {"  \"quoted after blanks\"", "quoted after blanks"},
      {"x\"y", "x\"y"},
      {",first", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhraseFromEntry(c.entry), c.phrase) << "entry [" << c.entry << "]";
  }
}

TEST(CaseForms, LettersAndTheirCodePageCapitals) {
  const std::pair<uint8_t, uint8_t> pairs[] = {
      {'a', 'A'},   {'z', 'Z'},   {0x87, 0x80}, {0x84, 0x8E}, {0x94, 0x99},
      {0x81, 0x9A}, {0x82, 0x90}, {0xA4, 0xA5}, {0x86, 0x8F},
  };
  for (const auto& [lower, upper] : pairs) {
    EXPECT_EQ(UpperCase(lower), upper) << int{lower};
    EXPECT_EQ(LowerCase(upper), lower) << int{upper};
    EXPECT_EQ(UpperCase(upper), upper) << int{upper};
    EXPECT_EQ(LowerCase(lower), lower) << int{lower};
  }
  // Other letters of the code page have no case form here.
  for (const uint8_t other : {uint8_t{0x85}, uint8_t{0x91}, uint8_t{0x92}, uint8_t{0xE1},
                              uint8_t{'@'}, uint8_t{'['}, uint8_t{'`'}, uint8_t{'{'}}) {
    EXPECT_EQ(UpperCase(other), other) << int{other};
    EXPECT_EQ(LowerCase(other), other) << int{other};
  }
}

TEST(CaseForms, PhraseChoosesTheComparison) {
  struct Case {
    std::string_view line;
    std::string_view phrase;
    bool matches;
  };
  const Case cases[] = {
      {"has XYZ", "xyz", true},
      {"has Xyz", "xyz", true},
      {"has xyz", "Xyz", false},
      {"has Xyz", "Xyz", true},
      {"gr\x8E"
       "n",
       "gr\x84", true},  // a diaeresis finds its capital
      {"gr\x84"
       "n",
       "GR\x8E", false},  // a phrase with capitals is exact
      {"\x85", "\x85", true},
      {"anything", "", true},
      {"", "", false},  // the empty phrase is in no empty line
      {"short", "longer phrase", false},
      {"xxxab", "xab", true},  // a start that fails, then one that holds
      {"XxXab", "xab", true},  // starts in both case forms
      {"abc xA", "xa", true},  // at the very end
      {"abc x", "xa", false},
      {"\x80\x87\x80"
       "A",
       "\x87"
       "a",
       true},
      {"\x87\x87 a",
       "\x87"
       "a",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineMatches(c.line, c.phrase, IgnoresCase(c.phrase)), c.matches)
        << "[" << c.line << "] [" << c.phrase << "]";
  }
}

}  // namespace
}  // namespace vortread
