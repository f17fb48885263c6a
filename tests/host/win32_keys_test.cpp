// The Windows window's keys against the BIOS codes the other displays give
// (the same strokes as key_tables_test.cpp): a key press as WM_KEYDOWN
// reports it, with its key's unshifted character, and the character
// WM_CHAR then brings, if any.
#include <gtest/gtest.h>

#include <vector>

#include "host/keys/win32.h"

namespace {

using host::keys::kAlt;
using host::keys::kCtrl;
using host::keys::kShift;

constexpr int kNoKey = -1;

struct Stroke {
  const char* name;
  int bios;  // AX as INT 16h returns it
  unsigned virtual_key;
  char32_t character;  // MapVirtualKey's unshifted character of the key
  host::keys::Held held;
  char32_t typed;  // WM_CHAR's character, 0 when none follows
};

// clang-format off
const Stroke kStrokes[] = {
    {"a",               0x1E61, 'A',  'A', 0,             U'a'},
    {"Shift+A",         0x1E41, 'A',  'A', kShift,        U'A'},
    {"Ctrl+A",          0x1E01, 'A',  'A', kCtrl,         0x01},
    {"Alt+X",           0x2D00, 'X',  'X', kAlt,          0},
    {"Ctrl+Alt+X",      0x2D00, 'X',  'X', kCtrl | kAlt,  0},
    {"Ctrl+1",          kNoKey, '1',  '1', kCtrl,         0},
    {"Ctrl+2",          0x0300, '2',  '2', kCtrl,         0},
    {"AltGr+Q types @", 0x0340, 'Q',  'Q', 0,             U'@'},
    {"F1",              0x3B00, 0x70, 0,   0,             0},
    {"Shift+F2",        0x5500, 0x71, 0,   kShift,        0},
    {"Ctrl+Shift+F3",   0x6000, 0x72, 0,   kCtrl | kShift, 0},
    {"F11",             0x8500, 0x7A, 0,   0,             0},
    {"Alt+F12",         0x8C00, 0x7B, 0,   kAlt,          0},
    {"Enter",           0x1C0D, 0x0D, 0,   0,             0x0D},
    {"Esc",             0x011B, 0x1B, 0,   0,             0x1B},
    {"Up",              0x4800, 0x26, 0,   0,             0},
    {"Ctrl+Right",      0x7400, 0x27, 0,   kCtrl,         0},
    {"e acute",         0x0082, 0xDE, 0,   0,             U'\u00e9'},
};
// clang-format on

TEST(Win32Keys, EveryStrokeGivesTheBiosCodeOfTheOtherDisplays) {
  for (const Stroke& s : kStrokes) {
    SCOPED_TRACE(s.name);
    std::vector<int> codes;
    if (const auto key = host::keys::Win32Key(s.virtual_key, s.character, s.held)) {
      codes.push_back(key->scan << 8 | key->ascii);
    }
    if (s.typed != 0) {
      if (const auto key = host::keys::Win32Char(s.typed, s.held)) {
        codes.push_back(key->scan << 8 | key->ascii);
      }
    }
    EXPECT_EQ(codes, s.bios == kNoKey ? std::vector<int>{} : std::vector<int>{s.bios});
  }
}

TEST(Win32Keys, AltGrIsNeitherCtrlNorAlt) {
  EXPECT_EQ(host::keys::Win32Held(false, true, true, /*alt_gr=*/true), 0u);
  EXPECT_EQ(host::keys::Win32Held(true, true, true, /*alt_gr=*/false), kShift | kCtrl | kAlt);
}

}  // namespace
