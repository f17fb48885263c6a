#include "pc/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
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

std::string OutputError(const std::string& path, int error) {
  if (error == ENXIO) {
    return "cannot write " + path + ": nothing reads it (a named pipe or device with no reader)";
  }
  return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace pc
