// Drawing into an X window that another program made: the screensaver's
// window (--root, from XSCREENSAVER_WINDOW, else the root window) or any
// window by id (--window-id). Plain Xlib, since such a window (the root
// window above all) need not be able to do GL. The run has no keyboard and
// ends quietly on SIGTERM, SIGINT or SIGHUP.
#pragma once

#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/settings.h"
#include "screen/render.h"

namespace host {

// Null with *error set when the window cannot be used (no display, no
// such window, a visual we cannot draw).
std::unique_ptr<pc::Host> MakeForeignWindowHost(const pc::Settings& settings, screen::Font font,
                                                std::string* error);

}  // namespace host
