// What the DOS file layer's halves share of the host's paths: a folder
// test, a path's parent, and the DOS error of a host error.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "platform/files.h"

namespace pc::dos_paths {

inline bool IsDirectory(const std::string& path) {
  return platform::IsFolder(path);
}

inline uint16_t FromHost(platform::FileError error, bool parent_exists) {
  switch (error) {
    case platform::FileError::NotFound:
      return parent_exists ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    case platform::FileError::NotFolder:
      return dos_error::kPathNotFound;
    case platform::FileError::TooMany:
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
