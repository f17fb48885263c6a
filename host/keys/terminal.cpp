/*
 * Looks up the pieces a terminal sends for a key. XtermHeld gives a sequence's modifiers and
 * FinalKey, TildeKey or ConsoleKey its key, for the caller to join. ControlKey and AltKey go all
 * the way to a BIOS key for single bytes, and both try kByteKeys before their general rules.
 */
#include "host/keys/terminal.h"

#include <algorithm>
#include <array>

namespace host::keys {
namespace {

struct ParameterBit {
  int bit;
  Held held;
};
// Held has Ctrl as 2 and Alt as 4, the reverse of these, so the parameter's bits can't be passed
// on unchanged.
constexpr std::array<ParameterBit, 3> kParameterBits = {{{1, kShift}, {2, kAlt}, {4, kCtrl}}};

// Final bytes of CSI and SS3 sequences.
// clang-format off
constexpr std::array<NamedKey<char>, 11> kFinalKeys = {{
    {'A', pc::KeyId::Up},   {'B', pc::KeyId::Down}, {'C', pc::KeyId::Right},
    {'D', pc::KeyId::Left}, {'H', pc::KeyId::Home}, {'F', pc::KeyId::End},
    {'P', pc::KeyId::F1},   {'Q', pc::KeyId::F2},   {'R', pc::KeyId::F3},
    {'S', pc::KeyId::F4},
    {'M', pc::KeyId::Enter},  // keypad Enter in application mode
}};

// The numbers of CSI n ~.
constexpr std::array<NamedKey<int>, 20> kTildeKeys = {{
    {1, pc::KeyId::Home},  {7, pc::KeyId::Home}, {2, pc::KeyId::Ins},   {3, pc::KeyId::Del},
    {4, pc::KeyId::End},   {8, pc::KeyId::End},  {5, pc::KeyId::PgUp},  {6, pc::KeyId::PgDn},
    {11, pc::KeyId::F1},   {12, pc::KeyId::F2},  {13, pc::KeyId::F3},   {14, pc::KeyId::F4},
    {15, pc::KeyId::F5},   {17, pc::KeyId::F6},  {18, pc::KeyId::F7},   {19, pc::KeyId::F8},
    {20, pc::KeyId::F9},   {21, pc::KeyId::F10}, {23, pc::KeyId::F11},  {24, pc::KeyId::F12},
}};

// The letters overlap kFinalKeys: 'A' is F1 here and Up there, so the sequence's prefix has to
// pick the table.
constexpr std::array<NamedKey<char>, 5> kConsoleKeys = {{
    {'A', pc::KeyId::F1}, {'B', pc::KeyId::F2}, {'C', pc::KeyId::F3}, {'D', pc::KeyId::F4},
    {'E', pc::KeyId::F5},
}};

// Bytes that are keys of their own, alone and after Esc (Alt with them);
// other control bytes are Ctrl with a letter.
struct ByteKey {
  uint8_t byte;
  pc::KeyId id;
};
constexpr std::array<ByteKey, 3> kByteKeys = {{
    {0x7F, pc::KeyId::Backspace}, {0x08, pc::KeyId::Backspace}, {0x0D, pc::KeyId::Enter},
}};
// clang-format on

std::optional<pc::KeyId> ByteKeyId(uint8_t byte) {
  for (const ByteKey& row : kByteKeys) {
    if (row.byte == byte) {
      return row.id;
    }
  }
  return std::nullopt;
}

}  // namespace

Held XtermHeld(int parameter) {
  // Parameter 6 leaves 5, Shift and Ctrl; 0 is clamped to 0 and means no modifiers.
  const int bits = std::max(0, parameter - 1);
  Held held = 0;
  for (const ParameterBit& row : kParameterBits) {
    if ((bits & row.bit) != 0) {
      held |= row.held;
    }
  }
  return held;
}

std::optional<pc::KeyId> FinalKey(char final) {
  return Find(kFinalKeys, final);
}
std::optional<pc::KeyId> TildeKey(int number) {
  return Find(kTildeKeys, number);
}
std::optional<pc::KeyId> ConsoleKey(char final) {
  return Find(kConsoleKeys, final);
}

pc::Key ControlKey(uint8_t byte) {
  if (const std::optional<pc::KeyId> id = ByteKeyId(byte)) {
    return *Named(*id, 0);
  }
  if (byte == 0x00) {
    // The bare dereference relies on the BIOS having a code for Ctrl+2, the US keyboard's @ key.
    return *Character('2', kCtrl);  // Ctrl+@
  }
  return pc::BiosCharKey(byte);
}

std::optional<pc::Key> AltKey(uint8_t byte) {
  if (const std::optional<pc::KeyId> id = ByteKeyId(byte)) {
    return Named(*id, kAlt);
  }
  // '[' and 'O' fall in this range too, so CSI and SS3 sequences must be recognised before this
  // call.
  if (byte >= 0x20 && byte < 0x7F) {
    return Character(byte, kAlt);
  }
  return std::nullopt;
}

}  // namespace host::keys
