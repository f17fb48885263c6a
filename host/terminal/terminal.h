// The terminal host: the emulated screen drawn in the controlling terminal,
// real time.
#pragma once

#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/settings.h"

namespace host {

// A terminal host for `settings`; null with *error set when the terminal
// cannot be used.
std::unique_ptr<pc::Host> MakeTerminalHost(const pc::Settings& settings, std::string* error);

}  // namespace host
