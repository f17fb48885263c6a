// The browser's keys: a key event's `key` value and the modifiers held, as
// a BIOS key.
#pragma once

#include <optional>
#include <string_view>

#include "host/keys/keys.h"

namespace host::keys {

// The BIOS key of a browser key event, or nothing for keys the PC has no
// code for (modifier keys alone, dead keys, characters outside code page
// 437).
std::optional<pc::Key> DomKey(std::string_view key, Held held);

}  // namespace host::keys
