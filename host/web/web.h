// The browser display: the emulated screen in the page's canvas, keys from
// the page, the tone through Web Audio. The program's blocking loops stay as
// they are; the display hands control back to the browser inside the
// machine's waits and service points.
#pragma once

#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/settings.h"

namespace host {

// Real time from the browser's clock; with VORTELLE_DISPLAY=headless given,
// the headless virtual clock and VORTELLE_SCRIPT instead, still shown in the
// canvas, so a page run gives the same screens as a headless one. Null with
// *error set when the font cannot be read or the script is bad.
std::unique_ptr<pc::Host> MakeWebHost(const pc::Settings& settings, std::string* error);

}  // namespace host
