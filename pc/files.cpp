#include "pc/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// The kernel's own file systems.
constexpr long kProcFs = 0x9FA0;
constexpr long kSysFs = 0x62656572;

bool KernelFiles(const struct statfs& fs) {
  return static_cast<long>(fs.f_type) == kProcFs || static_cast<long>(fs.f_type) == kSysFs;
}

}  // namespace

bool NoRegularFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return false;  // not there (yet)
  }
  struct statfs fs {};
  return !S_ISREG(st.st_mode) || (statfs(path.c_str(), &fs) == 0 && KernelFiles(fs));
}

bool NoRegularFile(int fd) {
  struct stat st {};
  struct statfs fs {};
  return fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (fstatfs(fd, &fs) == 0 && KernelFiles(fs));
}

int OpenInput(const std::string& path) {
  if (NoRegularFile(path)) {
    return kNotRegularFile;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return -1;
  }
  // Replaced between the look and the open.
  if (NoRegularFile(fd)) {
    close(fd);
    return kNotRegularFile;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenOutput(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd >= 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return fd;
}

int OpenUnnamed(const std::string& folder) {
  const std::string dir = folder.empty() ? "." : folder;
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  std::string pattern = dir + "/vortelle-XXXXXX";
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) {
    unlink(pattern.c_str());
  }
  return named;
}

namespace {

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool LinkOver(int fd, const std::string& target) {
  if (fsync(fd) != 0) {
    return false;
  }
  const std::string folder = Folder(target);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string work;
  bool linked = false;
  for (uint32_t n = static_cast<uint32_t>(getpid()) & 0xFFFF, tries = 0; tries < 64 && !linked;
       ++tries, n = (n + 1) & 0xFFFF) {
    work = folder + "/VORT";
    for (int shift = 12; shift >= 0; shift -= 4) {
      work += kHex[(n >> shift) & 15];
    }
    work += ".$$$";
    linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, work.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!linked && errno != EEXIST) {
      return false;
    }
  }
  if (!linked) {
    errno = EEXIST;
    return false;
  }
  if (rename(work.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(work.c_str());
    errno = error;
    return false;
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

std::string OutputError(const std::string& path, int error) {
  if (error == ENXIO) {
    return "cannot write " + path + ": nothing reads it (a named pipe or device with no reader)";
  }
  return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace pc
