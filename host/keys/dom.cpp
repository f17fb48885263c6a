#include "host/keys/dom.h"

#include "pc/cp437.h"

namespace host::keys {
namespace {

// DOM key values that are named BIOS keys. The keypad's keys report these
// names when Num Lock is off.
// clang-format off
constexpr std::array<NamedKey<std::string_view>, 27> kNamedKeys = {{
    {"Escape", pc::KeyId::Esc},     {"Enter", pc::KeyId::Enter},   {"Tab", pc::KeyId::Tab},
    {"Backspace", pc::KeyId::Backspace},                           {" ", pc::KeyId::Space},
    {"ArrowUp", pc::KeyId::Up},     {"ArrowDown", pc::KeyId::Down},
    {"ArrowLeft", pc::KeyId::Left}, {"ArrowRight", pc::KeyId::Right},
    {"PageUp", pc::KeyId::PgUp},    {"PageDown", pc::KeyId::PgDn},
    {"Home", pc::KeyId::Home},      {"End", pc::KeyId::End},
    {"Insert", pc::KeyId::Ins},     {"Delete", pc::KeyId::Del},
    {"F1", pc::KeyId::F1},   {"F2", pc::KeyId::F2},   {"F3", pc::KeyId::F3},
    {"F4", pc::KeyId::F4},   {"F5", pc::KeyId::F5},   {"F6", pc::KeyId::F6},
    {"F7", pc::KeyId::F7},   {"F8", pc::KeyId::F8},   {"F9", pc::KeyId::F9},
    {"F10", pc::KeyId::F10}, {"F11", pc::KeyId::F11}, {"F12", pc::KeyId::F12},
}};
// clang-format on

}  // namespace

std::optional<pc::Key> DomKey(std::string_view key, Held held) {
  if (const std::optional<pc::KeyId> id = Find(kNamedKeys, key)) {
    return Named(*id, held);
  }
  size_t pos = 0;
  const std::optional<char32_t> ch = pc::DecodeUtf8(key, &pos);
  if (!ch || pos != key.size()) {
    return std::nullopt;  // a named key the PC lacks ("Shift", "Dead", ...)
  }
  return Character(*ch, held);
}

}  // namespace host::keys
