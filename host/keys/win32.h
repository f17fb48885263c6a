// The Windows window's keys: virtual-key presses and typed characters as
// BIOS keys.
#pragma once

#include <cstdint>
#include <optional>

#include "host/keys/keys.h"

namespace host::keys {

// The modifiers held. AltGr (Windows reports it as Ctrl and Alt together)
// types characters and is neither the PC's Ctrl nor its Alt.
Held Win32Held(bool shift, bool ctrl, bool alt, bool alt_gr);

// The BIOS key of a virtual-key press (WM_KEYDOWN, WM_SYSKEYDOWN).
// `character` is the unshifted character of the key (MapVirtualKey), for
// Ctrl and Alt with a character key. Nothing for keys whose characters
// come as WM_CHAR and for keys the PC lacks.
std::optional<pc::Key> Win32Key(unsigned virtual_key, char32_t character, Held held);

// The BIOS key of a typed character (WM_CHAR, one UTF-16 unit or a pair
// put together): none while Ctrl or Alt is held, as those come from the
// key presses.
std::optional<pc::Key> Win32Char(char32_t ch, Held held);

}  // namespace host::keys
