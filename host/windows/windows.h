// The Win32 window host: the emulated screen in a window of its own on
// real time, drawn through a DIB section with the shared scaler.
#pragma once

#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/settings.h"

namespace host {

// A window host for `settings`; null with *error set when no window can be
// opened.
std::unique_ptr<pc::Host> MakeWin32WindowHost(const pc::Settings& settings, std::string* error);

}  // namespace host
