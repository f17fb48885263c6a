// The pictures folder and the names of the screenshots and recordings made
// in the window (the SDL window and the Win32 one).
#include "host/window/pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format off
#include <shlobj.h>
#include <knownfolders.h>
// clang-format on
#include <direct.h>

#include <algorithm>

#include "pc/plain_text.h"
#include "platform/win32_text.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

#ifdef _WIN32

std::string ProgramName() {
  const std::string_view name = pc::ProgramName();
  return name.empty() ? "vortelle" : std::string(name);
}

// The user's Pictures folder, and Vortelle inside it; empty when Windows
// names none.
std::string PicturesFolder() {
  PWSTR known = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &known) == S_OK) {
    folder = platform::Narrow(known);
  }
  // The call is made on failure too: the shell may hand back a pointer either way, and freeing
  // null does nothing.
  CoTaskMemFree(known);
  if (folder.empty()) {
    return {};
  }
  // MakeFolders splits a path at '/' only, so with backslashes left in it would try to make the
  // whole path in one step.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder + "/Vortelle";
}

namespace {

bool MakeFolder(const std::string& path) {
  // A drive ("C:") is there or not; it cannot be made.
  return path.size() <= 3 || _wmkdir(platform::Widen(path).c_str()) == 0;
}

std::tm LocalTime(std::time_t now) {
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

}  // namespace

#else

std::string ProgramName() {
  const char* name = program_invocation_short_name;
  return name != nullptr && *name != '\0' ? name : "vortelle";
}

// Tries three sources in order: XDG_PICTURES_DIR from the environment, the same key in
// user-dirs.dirs under the config folder, then Pictures in the home folder. An empty variable
// counts as unset.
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
    // Reading goes on after a match, so the last usable line wins. Commented-out lines fail the
    // test because the key must start the line.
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
      // "$HOME/Bilder" with home "/home/a" drops the five characters of "$HOME" and gives
      // "/home/a/Bilder". A value that starts with neither "$HOME" nor "/" leaves `found` as it
      // was.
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

namespace {

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0;
}

std::tm LocalTime(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

#endif

bool MakeFolders(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = "no pictures folder";
    return false;
  }
  // Makes each parent before its child: "/a/b" stops at 2 for "/a" and at 4, the path's end, for
  // "/a/b". Starting at 1 keeps a leading slash from giving an empty part.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') {
      continue;
    }
    const std::string part = path.substr(0, at);
    // EEXIST is the usual result for parents, but a plain file of that name gives it too, hence
    // the folder check after the loop.
    if (!MakeFolder(part) && errno != EEXIST) {
      *error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!platform::IsFolder(path)) {
    *error = path + " is not a folder";
    return false;
  }
  return true;
}

// Makes the folder but not the file; an empty result means *error is set.
std::string PictureName(std::string_view extension, std::string* error) {
  const std::string folder = PicturesFolder();
  if (!MakeFolders(folder, error)) {
    return "";
  }
  const std::time_t now = std::time(nullptr);
  const std::tm local = LocalTime(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = folder + "/" + ProgramName() + "-" + stamp;
  // Pictures within one second share a stem: the first has no number, the next gets "-2", and so
  // on up to "-999".
  for (int n = 1; n < 1000; ++n) {
    std::string path = stem + (n > 1 ? "-" + std::to_string(n) : "") + std::string(extension);
    platform::FileStatus status;
    // Only NotFound counts as free; any other outcome, a failed look included, moves on to the
    // next number.
    if (platform::Status(path, &status) == platform::FileError::NotFound) {
      return path;
    }
  }
  *error = "too many pictures named " + stem;
  return "";
}

}  // namespace host
