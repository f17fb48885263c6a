#include "host/launch/environment.h"

#include <string>

#include "platform/files.h"
#include "platform/system.h"
#ifdef _WIN32
#include "platform/win32_text.h"
#else
#include <unistd.h>

extern char** environ;
#endif

namespace host {

pc::Environment ProcessEnvironment() {
  pc::Environment environment;
  const auto add = [&](std::string_view text) {
    const size_t equals = text.find('=', 1);  // Windows names "=C:" hold one
    if (equals == std::string_view::npos) {
      return;
    }
    // The first of a name given twice wins, as getenv finds it.
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  };
#ifdef _WIN32
  // UTF-16 from the system, UTF-8 here, whatever the console's code page.
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      add(platform::Narrow(entry));
    }
    FreeEnvironmentStringsW(block);
  }
#else
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    add(*entry);
  }
#endif
  return environment;
}

std::string ExecutableFolder() {
  const std::string path = platform::ExecutablePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string PackageFolder() {
  const std::string dir = ExecutableFolder();
  if (!dir.empty()) {
#ifdef _WIN32
    // Installed: package\ beside the programs. A build tree's path may
    // have a drive letter in front (as Wine shows the build machine's).
    const std::string beside = dir + "/package";
    const size_t drive = dir.size() >= 2 && dir[1] == ':' ? 2 : 0;
#else
    const std::string beside = dir + "/" VORTELLE_DATA_FROM_BIN;
    const size_t drive = 0;
#endif
    if (platform::IsFolder(beside)) {
      return beside;
    }
    const std::string build = VORTELLE_BUILD_DIR;
    if ((dir.substr(drive) + "/").starts_with(build + "/")) {
      return dir.substr(0, drive) + VORTELLE_SOURCE_PACKAGE;
    }
  }
  return VORTELLE_INSTALLED_DATA;
}

bool CommandOnPath(std::string_view command, const pc::Environment& environment) {
#ifdef _WIN32
  (void)command, (void)environment;
  return false;  // the commands asked for (lp) are POSIX ones
#else
  const auto path = environment.find(std::string_view("PATH"));
  if (path == environment.end()) {
    return false;
  }
  std::string_view rest = path->second;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::string full = std::string(dir) + "/" + std::string(command);
      if (access(full.c_str(), X_OK) == 0) {
        return true;
      }
    }
    if (colon == std::string_view::npos) {
      return false;
    }
    rest.remove_prefix(colon + 1);
  }
#endif
}

pc::HostDefaults FindHostDefaults(const pc::Environment& environment, bool window_available,
                                  bool tty) {
  pc::HostDefaults defaults;
  defaults.window_available = window_available;
  defaults.tty = tty;
  defaults.lp_on_path = CommandOnPath("lp", environment);
  defaults.package_folder = PackageFolder();
#ifdef _WIN32
  // Windows has no console fonts: the programs carry theirs.
  defaults.font_path = ExecutableFolder() + "/default8x16.psf.gz";
#endif
  return defaults;
}

}  // namespace host
