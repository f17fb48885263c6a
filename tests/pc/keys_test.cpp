/*
 * Checks how key names from scripts, typed characters and named keys with a modifier turn into the
 * BIOS pair of ASCII and scan code. Names go through KeyFromName, characters through BiosCharKey
 * and key ids through BiosKey. An ASCII code of 0 beside a scan code marks a key that makes no
 * character.
 */
#include "pc/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expected {
  std::string name;
  uint8_t ascii;
  uint8_t scan;
};

TEST(Keys, ScriptNamesGiveBiosCodes) {
  // Key names match in any case, as Esc and esc do, but a single letter keeps its case: a and A
  // differ in ASCII and share scan code 1Eh. The letter é becomes its code page 437 byte, 82h.
  const Expected cases[] = {
      {"F1", 0x00, 0x3B},     {"S-F1", 0x00, 0x54},    {"C-F1", 0x00, 0x5E},
      {"A-F1", 0x00, 0x68},   {"S-F2", 0x00, 0x55},    {"F10", 0x00, 0x44},
      {"A-F10", 0x00, 0x71},  {"F11", 0x00, 0x85},     {"S-F12", 0x00, 0x88},
      {"C-F12", 0x00, 0x8A},  {"Up", 0x00, 0x48},      {"Down", 0x00, 0x50},
      {"C-Left", 0x00, 0x73}, {"C-Right", 0x00, 0x74}, {"PgUp", 0x00, 0x49},
      {"C-PgDn", 0x00, 0x76}, {"Home", 0x00, 0x47},    {"C-End", 0x00, 0x75},
      {"Ins", 0x00, 0x52},    {"Del", 0x00, 0x53},     {"Esc", 0x1B, 0x01},
      {"Enter", 0x0D, 0x1C},  {"C-Enter", 0x0A, 0x1C}, {"Space", 0x20, 0x39},
      {"Tab", 0x09, 0x0F},    {"S-Tab", 0x00, 0x0F},   {"Backspace", 0x08, 0x0E},
      {"a", 'a', 0x1E},       {"A", 'A', 0x1E},        {"1", '1', 0x02},
      {"!", '!', 0x02},       {"/", '/', 0x35},        {"-", '-', 0x0C},
      {"C-c", 0x03, 0x2E},    {"A-x", 0x00, 0x2D},     {"A-1", 0x00, 0x78},
      {"S-a", 'A', 0x1E},     {"chr:200", 200, 0},     {"chr:0", 0, 0},
      {"scan:59", 0, 59},     {"scan:0x3B", 0, 0x3B},  {"é", 0x82, 0},
      {"esc", 0x1B, 0x01},
  };
  for (const Expected& c : cases) {
    std::optional<pc::Key> key = pc::KeyFromName(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->ascii, c.ascii) << c.name;
    EXPECT_EQ(key->scan, c.scan) << c.name;
  }
}

TEST(Keys, BadNamesGiveNothing) {
  // F0 and F13 lie just outside the function keys, chr:256 just outside a byte. The digit 1 takes
  // Alt but neither Ctrl nor Shift, and the euro has no code page 437 byte.
  const std::string bad[] = {"",        "F13",    "F0",    "X-F1",    "S-",     "chr:",
                             "chr:256", "chr:-1", "scan:", "scan:1x", "Enterx", "ab",
                             " ",       "C-1",    "S-1",   "chr:12 ", "€"};
  for (const std::string& name : bad) {
    EXPECT_FALSE(pc::KeyFromName(name).has_value()) << "'" << name << "'";
  }
}

TEST(Keys, CharacterKeysOfTheUsLayout) {
  EXPECT_EQ(pc::BiosCharKey('q').scan, 0x10);
  EXPECT_EQ(pc::BiosCharKey('M').scan, 0x32);
  EXPECT_EQ(pc::BiosCharKey('\r').scan, 0x1C);
  // Ctrl letters are 01h-1Ah with the letter's scan code, Alt letters 00h.
  for (char c = 'a'; c <= 'z'; ++c) {
    const pc::Key ctrl = pc::BiosCharKey(static_cast<uint8_t>(c), pc::Modifier::Ctrl);
    EXPECT_EQ(ctrl.ascii, c - 'a' + 1) << c;
    EXPECT_EQ(ctrl.scan, pc::BiosCharKey(static_cast<uint8_t>(c)).scan) << c;
    const pc::Key alt = pc::BiosCharKey(static_cast<uint8_t>(c), pc::Modifier::Alt);
    EXPECT_EQ(alt.ascii, 0) << c;
    EXPECT_EQ(alt.scan, ctrl.scan) << c;
  }
  // Codes no key makes arrive with scan code 0.
  const pc::Key high = pc::BiosCharKey(0x82);
  EXPECT_EQ(high.ascii, 0x82);
  EXPECT_EQ(high.scan, 0);
}

TEST(Keys, BiosKeyCoversEveryNamedKeyAndModifier) {
  // Counts on the ids running from 0 without gaps and on F12 being the last; an id added after F12
  // would go untested.
  for (int id = 0; id <= static_cast<int>(pc::KeyId::F12); ++id) {
    for (pc::Modifier m :
         {pc::Modifier::None, pc::Modifier::Shift, pc::Modifier::Ctrl, pc::Modifier::Alt}) {
      std::optional<pc::Key> key = pc::BiosKey(static_cast<pc::KeyId>(id), m);
      ASSERT_TRUE(key.has_value()) << id;
      EXPECT_NE(key->scan, 0) << id;
    }
  }
}

}  // namespace
