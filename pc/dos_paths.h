// What the DOS file layer's halves share of the host's paths: a folder
// test, a path's parent, and the DOS error of a host error.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace pc::dos_paths {

inline bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline uint16_t FromErrno(int error, bool parent_exists) {
  switch (error) {
    case ENOENT:
      return parent_exists ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    default:
      return dos_error::kAccessDenied;
  }
}

inline std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// IsDirectory(Parent(path)), with `scratch` for the parent's path.
inline bool ParentIsDirectory(const std::string& path, std::string* scratch) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    scratch->assign(".");
  } else {
    scratch->assign(path, 0, slash == 0 ? 1 : slash);
  }
  return IsDirectory(*scratch);
}

}  // namespace pc::dos_paths
