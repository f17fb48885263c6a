// Every display's keys against one table: a keystroke as the window (SDL),
// the browser (DOM) and the terminal report it, and the one BIOS code all
// three must give for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys/dom.h"
#include "host/keys/sdl.h"
#include "host/terminal/keyboard.h"

namespace {

using host::keys::kAlt;
using host::keys::kCtrl;
using host::keys::kShift;

constexpr int kNoKey = -1;  // the keystroke gives the program nothing

// What SDL reports for a keystroke: the key press and the text it types
// (nullptr: none), both with the same key state.
struct SdlStroke {
  // One keystroke can reach a window program as two events, a key press and a text input, and
  // FromSdl plays both. The fields hold what the two events carry, so a row with text checks that
  // they do not both produce a key.
  SDL_Keycode sym = SDLK_UNKNOWN;
  uint16_t mod = KMOD_NONE;
  const char* text = nullptr;
};
// The browser reports the character or the key's name in a single string, so there is no separate
// text. Where AltGr has already been used to make a character, as in the `@` row, the row lists no
// held keys.
struct DomStroke {
  const char* key = nullptr;  // nullptr: the page sends no such event
  host::keys::Held held = 0;
};

// One row of the table. 0x1E61 is scan code 0x1E with the character 0x61, the letter a. For typed
// text the scan code follows the character and not the key pressed: `@` made with AltGr+Q gives
// 0x0340, with the scan code of the 2 key, and a keypad 8 gives 0x0938, that of the 8 in the top
// row. A character without such a key, like é, has scan code 0.
struct Stroke {
  const char* name;
  int bios;  // AX as INT 16h returns it: scan code high, character low
  SdlStroke sdl;
  DomStroke dom;
  // An empty optional leaves the terminal out of the row's check, which differs from kNoKey, where
  // the bytes are sent and must produce nothing. Ctrl+2 sends a zero byte, so its view is built
  // with an explicit length; from the literal alone it would be empty.
  std::optional<std::string_view> terminal;  // the bytes a terminal sends, if it can
};

// clang-format off
const Stroke kStrokes[] = {
    {"a",                 0x1E61, {'a', KMOD_NONE, "a"},             {"a"},                     "a"},
    {"Shift+A",           0x1E41, {'a', KMOD_LSHIFT, "A"},           {"A", kShift},             "A"},
    {"Ctrl+A",            0x1E01, {'a', KMOD_LCTRL},                 {"a", kCtrl},              "\x01"},
    {"Alt+X",             0x2D00, {'x', KMOD_LALT, "x"},             {"x", kAlt},               "\x1bx"},
    {"Ctrl+Alt+X",        0x2D00, {'x', KMOD_LCTRL | KMOD_LALT},     {"x", kCtrl | kAlt},       std::nullopt},
    {"Ctrl+1",            kNoKey, {'1', KMOD_RCTRL},                 {"1", kCtrl},              std::nullopt},
    {"Ctrl+2",            0x0300, {'2', KMOD_LCTRL},                 {"2", kCtrl},              std::string_view("\0", 1)},
    {"Ctrl+Space",        0x3920, {' ', KMOD_LCTRL},                 {" ", kCtrl},              std::nullopt},
    {"Alt+Space",         0x3920, {' ', KMOD_LALT},                  {" ", kAlt},               "\x1b "},
    {"AltGr+Q types @",   0x0340, {'q', KMOD_RALT | KMOD_MODE, "@"}, {"@"},                     "@"},
    {"F1",                0x3B00, {SDLK_F1},                         {"F1"},                    "\x1bOP"},
    {"Shift+F2",          0x5500, {SDLK_F2, KMOD_RSHIFT},            {"F2", kShift},            "\x1b[1;2Q"},
    {"Ctrl+Shift+F3",     0x6000, {SDLK_F3, KMOD_LCTRL | KMOD_LSHIFT}, {"F3", kCtrl | kShift},  "\x1b[1;6R"},
    {"Ctrl+Alt+Shift+F5", 0x6C00, {SDLK_F5, KMOD_CTRL | KMOD_ALT | KMOD_SHIFT},
                                  {"F5", kCtrl | kAlt | kShift},                                "\x1b[15;8~"},
    {"F11",               0x8500, {SDLK_F11},                        {"F11"},                   "\x1b[23~"},
    {"Alt+F12",           0x8C00, {SDLK_F12, KMOD_RALT},             {"F12", kAlt},             "\x1b[24;3~"},
    {"Linux console F3",  0x3D00, {SDLK_F3},                         {"F3"},                    "\x1b[[C"},
    {"Enter",             0x1C0D, {SDLK_RETURN},                     {"Enter"},                 "\r"},
    {"keypad Enter",      0x1C0D, {SDLK_KP_ENTER},                   {"Enter"},                 "\x1bOM"},
    {"Ctrl+Enter",        0x1C0A, {SDLK_RETURN, KMOD_LCTRL},         {"Enter", kCtrl},          std::nullopt},
    {"Esc",               0x011B, {SDLK_ESCAPE},                     {"Escape"},                "\x1b"},
    {"Backspace",         0x0E08, {SDLK_BACKSPACE},                  {"Backspace"},             "\x7f"},
    {"Alt+Backspace",     0x0E00, {SDLK_BACKSPACE, KMOD_LALT},       {"Backspace", kAlt},       "\x1b\x7f"},
    {"Tab",               0x0F09, {SDLK_TAB},                        {"Tab"},                   "\t"},
    {"Shift+Tab",         0x0F00, {SDLK_TAB, KMOD_LSHIFT},           {"Tab", kShift},           "\x1b[Z"},
    {"Up",                0x4800, {SDLK_UP},                         {"ArrowUp"},               "\x1b[A"},
    {"Ctrl+Left",         0x7300, {SDLK_LEFT, KMOD_LCTRL},           {"ArrowLeft", kCtrl},      "\x1b[1;5D"},
    {"Ctrl+PgDn",         0x7600, {SDLK_PAGEDOWN, KMOD_RCTRL},       {"PageDown", kCtrl},       "\x1b[6;5~"},
    {"PgUp",              0x4900, {SDLK_PAGEUP},                     {"PageUp"},                "\x1b[5~"},
    {"Home",              0x4700, {SDLK_HOME},                       {"Home"},                  "\x1b[H"},
    {"End",               0x4F00, {SDLK_END},                        {"End"},                   "\x1b[4~"},
    {"Ins",               0x5200, {SDLK_INSERT},                     {"Insert"},                "\x1b[2~"},
    {"Del",               0x5300, {SDLK_DELETE},                     {"Delete"},                "\x1b[3~"},
    {"keypad 9, Num Lock off", 0x4900, {SDLK_KP_9},                  {"PageUp"},                std::nullopt},
    {"Shift+keypad 4, Num Lock off", 0x4B00, {SDLK_KP_4, KMOD_LSHIFT}, {"ArrowLeft", kShift},   std::nullopt},
    {"keypad 8, Num Lock on", 0x0938, {SDLK_KP_8, KMOD_NUM, "8"},    {"8"},                     "8"},
    {"é",                 0x0082, {SDLK_UNKNOWN, KMOD_NONE, "é"},    {"é"},                     "\xc3\xa9"},
    {"€ (not in the code page)", kNoKey, {SDLK_UNKNOWN, KMOD_NONE, "€"}, {"€"},                 "\xe2\x82\xac"},
    {"Shift alone",       kNoKey, {SDLK_LSHIFT, KMOD_LSHIFT},        {"Shift", kShift},         std::nullopt},
    {"a dead key",        kNoKey, {SDLK_UNKNOWN},                    {"Dead"},                  std::nullopt},
    {"an empty key name", kNoKey, {SDLK_UNKNOWN},                    {""},                      std::nullopt},
};
// clang-format on

std::vector<int> Codes(const std::vector<pc::Key>& keys) {
  std::vector<int> codes;
  for (const pc::Key& key : keys) {
    // Puts the two halves together as the table writes them: 0x3B and 0 become 0x3B00.
    codes.push_back(key.scan << 8 | key.ascii);
  }
  return codes;
}

// An empty list for kNoKey makes a stray key fail the comparison. The braces in the other branch
// matter: they build a list holding the one code, where parentheses would build that many zeros.
std::vector<int> Expected(int bios) {
  return bios == kNoKey ? std::vector<int>{} : std::vector{bios};
}

// Feeds the key press and then its text, as the window would, and collects the keys of both. Since
// a row expects at most one code, exactly one of the two calls may answer for a typed character.
// Alt+X comes with the text `x`, and must still give 0x2D00 alone, with no plain x after it.
std::vector<pc::Key> FromSdl(const SdlStroke& stroke) {
  std::vector<pc::Key> keys;
  if (const std::optional<pc::Key> key = host::keys::SdlKey(stroke.sym, stroke.mod)) {
    keys.push_back(*key);
  }
  // Rows for keys that type nothing, such as F1 or Ctrl+A, have no text, so only the key press is
  // tried.
  if (stroke.text != nullptr) {
    for (const pc::Key key : host::keys::SdlText(stroke.text, stroke.mod)) {
      keys.push_back(key);
    }
  }
  return keys;
}

// One call is enough here, and it gives no key for names such as `Shift`, `Dead` or the empty
// string.
std::vector<pc::Key> FromDom(const DomStroke& stroke) {
  std::vector<pc::Key> keys;
  if (const std::optional<pc::Key> key = host::keys::DomKey(stroke.key, stroke.held)) {
    keys.push_back(*key);
  }
  return keys;
}

// Uses a new decoder for each keystroke, so no unfinished sequence carries over to the next row.
// The loop takes keys until none is left, so a sequence that broke up into Esc and loose
// characters would give too many codes and fail.
std::vector<pc::Key> FromTerminal(std::string_view bytes) {
  host::term::KeyDecoder decoder;
  // The bytes arrive at time 0 and are read at the timeout, the point from which a single Esc no
  // longer waits for the rest of a sequence.
  decoder.Feed(bytes, 0);
  std::vector<pc::Key> keys;
  // Late enough that a lone Esc is the Esc key.
  while (const std::optional<host::term::Decoded> decoded =
             decoder.Next(host::term::kEscapeTimeoutUs)) {
    keys.push_back(decoded->key);
  }
  return keys;
}

// The three displays are compared with the table and not with each other, so a failure names the
// display that is wrong. Expectations that do not stop the test let the remaining displays and
// rows be checked as well.
TEST(KeyTables, EveryDisplayGivesTheSameBiosKeyForAKeystroke) {
  for (const Stroke& stroke : kStrokes) {
    SCOPED_TRACE(stroke.name);
    const std::vector<int> expected = Expected(stroke.bios);
    EXPECT_EQ(Codes(FromSdl(stroke.sdl)), expected) << "window";
    if (stroke.dom.key != nullptr) {
      EXPECT_EQ(Codes(FromDom(stroke.dom)), expected) << "browser";
    }
    if (stroke.terminal) {
      EXPECT_EQ(Codes(FromTerminal(*stroke.terminal)), expected) << "terminal";
    }
  }
}

}  // namespace
