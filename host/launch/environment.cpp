#include "host/launch/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace host {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

pc::Environment ProcessEnvironment() {
  pc::Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    // The first of a name given twice wins, as getenv finds it.
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) {
    return {};
  }
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string PackageFolder() {
  const std::string dir = ExecutableFolder();
  if (!dir.empty()) {
    const std::string beside = dir + "/" VORTELLE_DATA_FROM_BIN;
    if (IsFolder(beside)) {
      return beside;
    }
    const std::string build = VORTELLE_BUILD_DIR;
    if ((dir + "/").starts_with(build + "/")) {
      return VORTELLE_SOURCE_PACKAGE;
    }
  }
  return VORTELLE_INSTALLED_DATA;
}

bool CommandOnPath(std::string_view command, const pc::Environment& environment) {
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
}

pc::HostDefaults FindHostDefaults(const pc::Environment& environment, bool window_available,
                                  bool tty) {
  pc::HostDefaults defaults;
  defaults.window_available = window_available;
  defaults.tty = tty;
  defaults.lp_on_path = CommandOnPath("lp", environment);
  defaults.package_folder = PackageFolder();
  return defaults;
}

}  // namespace host
