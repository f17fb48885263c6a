// The pictures folder and the names of the screenshots and recordings made
// in the window.
#include "host/window/pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace host {

std::string ProgramName() {
  const char* name = program_invocation_short_name;
  return name != nullptr && *name != '\0' ? name : "vortelle";
}

std::string PicturesFolder() {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env != nullptr ? home_env : "";
  if (const char* given = std::getenv("XDG_PICTURES_DIR"); given != nullptr && *given != '\0') {
    return std::string(given) + "/Vortelle";
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs =
      (config != nullptr && *config != '\0' ? std::string(config) : home + "/.config") +
      "/user-dirs.dirs";
  if (FILE* file = std::fopen(dirs.c_str(), "re")) {
    char line[1024];
    std::string found;
    while (std::fgets(line, sizeof line, file) != nullptr) {
      std::string_view text(line);
      constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
      if (!text.starts_with(kKey)) {
        continue;
      }
      text.remove_prefix(kKey.size());
      const size_t end = text.find('"');
      if (end == std::string_view::npos) {
        continue;
      }
      text = text.substr(0, end);
      if (text.starts_with("$HOME")) {
        found = home + std::string(text.substr(5));
      } else if (text.starts_with("/")) {
        found = std::string(text);
      }
    }
    std::fclose(file);
    if (!found.empty()) {
      return found + "/Vortelle";
    }
  }
  return home + "/Pictures/Vortelle";
}

bool MakeFolders(const std::string& path, std::string* error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') {
      continue;
    }
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = path + " is not a folder";
    return false;
  }
  return true;
}

std::string PictureName(std::string_view extension, std::string* error) {
  const std::string folder = PicturesFolder();
  if (!MakeFolders(folder, error)) {
    return "";
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = folder + "/" + ProgramName() + "-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    std::string path = stem + (n > 1 ? "-" + std::to_string(n) : "") + std::string(extension);
    if (access(path.c_str(), F_OK) != 0) {
      return path;
    }
  }
  *error = "too many pictures named " + stem;
  return "";
}

}  // namespace host
