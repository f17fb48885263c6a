// term.h defines many short macros; it is kept to this file.
#include "host/terminal/terminfo.h"

#include <term.h>

#include <array>
#include <string_view>

#include "pc/keys.h"

namespace host::term {
namespace {

// One row ties a capability name to the key and modifier it stands for. The bytes are looked up at
// run time, since they differ from terminal to terminal.
struct CapKey {
  const char* cap;
  pc::KeyId id;
  pc::Modifier modifier;
};

// terminfo capability names of the keys: the plain keys, then the shifted
// and Ctrl/Alt forms that terminals such as xterm describe (kf13-kf24 are
// Shift+F1-F12, kf25-kf36 Ctrl, kf49-kf60 Alt; kUP5 is Ctrl+Up, kUP3 Alt).
// clang-format off
constexpr std::array<CapKey, 38> kCapKeys = {{
    {"kcuu1", pc::KeyId::Up, pc::Modifier::None},    {"kcud1", pc::KeyId::Down, pc::Modifier::None},
    {"kcub1", pc::KeyId::Left, pc::Modifier::None},  {"kcuf1", pc::KeyId::Right, pc::Modifier::None},
    {"kpp", pc::KeyId::PgUp, pc::Modifier::None},    {"knp", pc::KeyId::PgDn, pc::Modifier::None},
    {"khome", pc::KeyId::Home, pc::Modifier::None},  {"kend", pc::KeyId::End, pc::Modifier::None},
    {"kich1", pc::KeyId::Ins, pc::Modifier::None},   {"kdch1", pc::KeyId::Del, pc::Modifier::None},
    {"kent", pc::KeyId::Enter, pc::Modifier::None},  {"kcbt", pc::KeyId::Tab, pc::Modifier::Shift},
    {"kf1", pc::KeyId::F1, pc::Modifier::None},      {"kf2", pc::KeyId::F2, pc::Modifier::None},
    {"kf3", pc::KeyId::F3, pc::Modifier::None},      {"kf4", pc::KeyId::F4, pc::Modifier::None},
    {"kf5", pc::KeyId::F5, pc::Modifier::None},      {"kf6", pc::KeyId::F6, pc::Modifier::None},
    {"kf7", pc::KeyId::F7, pc::Modifier::None},      {"kf8", pc::KeyId::F8, pc::Modifier::None},
    {"kf9", pc::KeyId::F9, pc::Modifier::None},      {"kf10", pc::KeyId::F10, pc::Modifier::None},
    {"kf11", pc::KeyId::F11, pc::Modifier::None},    {"kf12", pc::KeyId::F12, pc::Modifier::None},
    {"kUP", pc::KeyId::Up, pc::Modifier::Shift},     {"kDN", pc::KeyId::Down, pc::Modifier::Shift},
    {"kLFT", pc::KeyId::Left, pc::Modifier::Shift},  {"kRIT", pc::KeyId::Right, pc::Modifier::Shift},
    {"kUP5", pc::KeyId::Up, pc::Modifier::Ctrl},     {"kDN5", pc::KeyId::Down, pc::Modifier::Ctrl},
    {"kLFT5", pc::KeyId::Left, pc::Modifier::Ctrl},  {"kRIT5", pc::KeyId::Right, pc::Modifier::Ctrl},
    {"kUP3", pc::KeyId::Up, pc::Modifier::Alt},      {"kDN3", pc::KeyId::Down, pc::Modifier::Alt},
    {"kLFT3", pc::KeyId::Left, pc::Modifier::Alt},   {"kRIT3", pc::KeyId::Right, pc::Modifier::Alt},
    {"kHOM5", pc::KeyId::Home, pc::Modifier::Ctrl},  {"kEND5", pc::KeyId::End, pc::Modifier::Ctrl},
}};
// clang-format on

std::string Cap(const char* name) {
  // tigetstr reads the entry that setupterm loaded, so this must not run before setupterm has
  // succeeded. It gives null for a capability the entry lacks and -1 for a name that is not a
  // string capability; both come back as an empty string.
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    return {};
  }
  // Padding delays ("$<5>") are for real terminals at low speed: dropped.
  std::string text(value);
  // With "ab$<5>c", at is 2 and end is 5, so four characters go and "abc" is left. The search then
  // resumes at the same index, which now holds what followed the delay. A "$<" that is never
  // closed stays in the text.
  for (size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const size_t end = text.find('>', at);
    if (end == std::string::npos) {
      break;
    }
    text.erase(at, end - at + 1);
  }
  return text;
}

void AddKey(const std::string& bytes, pc::KeyId id, pc::Modifier modifier, TerminalCaps* caps) {
  // Drops the empty string of an absent capability, a lone ESC, and keys that send a plain byte,
  // such as an Enter described as a carriage return.
  if (bytes.size() < 2 || bytes[0] != '\x1b') {
    return;
  }
  // A key and modifier for which BiosKey has no value adds no entry.
  if (std::optional<pc::Key> key = pc::BiosKey(id, modifier)) {
    caps->keys.push_back({bytes, *key});
  }
}

}  // namespace

TerminalCaps LoadTerminalCaps(int fd) {
  TerminalCaps caps;
  int status = 0;
  // A null name means the terminal in TERM. Because status is passed, a failure is returned here;
  // with a null pointer setupterm would print a message and exit the program.
  if (setupterm(nullptr, fd, &status) != 0) {
    return caps;
  }
  caps.found = true;
  for (const CapKey& k : kCapKeys) {
    AddKey(Cap(k.cap), k.id, k.modifier, &caps);
  }
  constexpr std::array<pc::KeyId, 12> kF = {
      pc::KeyId::F1, pc::KeyId::F2, pc::KeyId::F3, pc::KeyId::F4,  pc::KeyId::F5,  pc::KeyId::F6,
      pc::KeyId::F7, pc::KeyId::F8, pc::KeyId::F9, pc::KeyId::F10, pc::KeyId::F11, pc::KeyId::F12};
  // At i = 0 the names are kf13, kf25 and kf49, all F1; at i = 11 they are kf24, kf36 and kf60,
  // all F12.
  for (int i = 0; i < 12; ++i) {
    AddKey(Cap(("kf" + std::to_string(13 + i)).c_str()), kF[i], pc::Modifier::Shift, &caps);
    AddKey(Cap(("kf" + std::to_string(25 + i)).c_str()), kF[i], pc::Modifier::Ctrl, &caps);
    AddKey(Cap(("kf" + std::to_string(49 + i)).c_str()), kF[i], pc::Modifier::Alt, &caps);
  }
  // Terminfo key strings generally describe what is sent in keypad mode, so the host writes
  // keypad_on at the start and keypad_off on the way out.
  caps.keypad_on = Cap("smkx");
  caps.keypad_off = Cap("rmkx");
  // When either of these is empty, the host writes its own ?1049 sequence instead.
  caps.alternate_on = Cap("smcup");
  caps.alternate_off = Cap("rmcup");
  // Negative when the entry gives no number of colours; the value is passed on as it is.
  caps.colours = tigetnum(const_cast<char*>("colors"));
  // RGB is a flag in some entries and a number in others.
  caps.rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0 ||
             tigetnum(const_cast<char*>("RGB")) > 0;
  return caps;
}

}  // namespace host::term
