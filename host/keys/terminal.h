// The terminal's keys: the parts of its escape sequences that name keys
// and modifiers, and the bytes that stand for keys on their own. Reading
// the sequences out of the byte stream is the terminal display's.
#pragma once

#include <cstdint>
#include <optional>

#include "host/keys/keys.h"

namespace host::keys {

// xterm's modifier parameter, 1 + (Shift 1, Alt 2, Ctrl 4), as the
// modifiers held.
Held XtermHeld(int parameter);
// The key of a CSI or SS3 sequence's final byte (Esc [ A, Esc O P).
std::optional<pc::KeyId> FinalKey(char final);
// The key of CSI n ~ (vt220 numbering).
std::optional<pc::KeyId> TildeKey(int number);
// The Linux console's Esc [ [ A to E.
std::optional<pc::KeyId> ConsoleKey(char final);
// A control byte or Delete as the key that types it.
pc::Key ControlKey(uint8_t byte);
// Esc and then `byte`, the terminal's way of sending Alt with a key; nothing
// for a byte that is no such key (Esc is then a key of its own).
std::optional<pc::Key> AltKey(uint8_t byte);

}  // namespace host::keys
