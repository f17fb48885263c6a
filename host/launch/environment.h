// What a run learns of the host before the settings are read: the
// process's environment, read once, the folder of the package files, and
// whether a command is on PATH.
#pragma once

#include <string>
#include <string_view>

#include "pc/settings.h"

namespace host {

// The process's environment as it is now.
pc::Environment ProcessEnvironment();

// The folder of the running executable, empty when it cannot be read.
std::string ExecutableFolder();

// The package folder of this executable: share/vortelle beside its bin/
// (so a moved install still finds its files), the source's package/ for a
// program run from its build tree, else the configured install folder.
std::string PackageFolder();

// Whether `command` is an executable file in a folder of the environment's
// PATH.
bool CommandOnPath(std::string_view command, const pc::Environment& environment);

// What the settings take where `environment` says nothing, found on this
// host.
pc::HostDefaults FindHostDefaults(const pc::Environment& environment, bool window_available,
                                  bool tty);

}  // namespace host
