// The window's keys: SDL key presses and text as BIOS keys. Only SDL's key
// codes are used here, no SDL function, so a program that never opens a
// window does not load SDL for this.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/keys/keys.h"

namespace host::keys {

// The modifiers of SDL's key state. AltGr (reported as Mode, or as right
// Alt with it) types characters and is not the PC's Alt.
Held SdlHeld(uint16_t mod);

// The BIOS key of an SDL key press with key state `mod`. Nothing for keys
// whose characters come as text (a letter without Ctrl or Alt, the keypad
// with Num Lock on) and for keys the PC lacks.
std::optional<pc::Key> SdlKey(SDL_Keycode sym, uint16_t mod);

// The BIOS keys of an SDL text event typed with key state `mod`: none while
// Ctrl or Alt is held, as those combinations come from the key presses.
std::vector<pc::Key> SdlText(std::string_view text, uint16_t mod);

}  // namespace host::keys
