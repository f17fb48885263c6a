/*
 * Opens host files by name as C descriptors and writes to them in bounded pieces. Input is tested
 * twice, by path before the open and by descriptor after it, so a name swapped in between is still
 * refused. The caller owns the descriptor it gets, and after -1 passes errno to OutputError before
 * another call changes it.
 */
#include "pc/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#ifdef _WIN32
#include <io.h>

#include "platform/win32_text.h"
#endif

namespace pc {

bool NoRegularFile(const std::string& path) {
  return platform::NoRegularFile(path);
}

#ifdef _WIN32

// Windows: the C runtime's descriptors, opened by the UTF-16 name, binary.
bool NoRegularFile(int fd) {
  struct _stat64 st {};
  // A descriptor whose status cannot be had counts as not regular, so OpenInput closes it.
  return _fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG;
}

int OpenInput(const std::string& path) {
  if (NoRegularFile(path)) {
    return kNotRegularFile;
  }
  const int fd = _wopen(platform::Widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd >= 0 && NoRegularFile(fd)) {
    _close(fd);
    return kNotRegularFile;
  }
  return fd;
}

int OpenOutput(const std::string& path, int flags) {
  return _wopen(platform::Widen(path).c_str(), flags | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

#else

bool NoRegularFile(int fd) {
  return platform::NoRegularFile(static_cast<platform::FileHandle>(fd));
}

int OpenInput(const std::string& path) {
  if (NoRegularFile(path)) {
    return kNotRegularFile;
  }
  // O_NONBLOCK keeps the open from waiting if a named pipe has taken the file's place since the
  // test.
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
    // Only the open had to be non-blocking; left set, the flag could make later writes to a pipe
    // fail with EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return fd;
}

int OpenUnnamed(const std::string& folder) {
  platform::FileHandle file = platform::kNoFile;
  std::string work;  // none on POSIX
  return platform::CreateUnnamed(folder, &file, &work) == platform::FileError::None
             ? static_cast<int>(file)
             : -1;
}

#endif

int64_t WriteSome(int fd, const void* data, size_t size) {
  // The cap also fits the int that _write returns. A 3 GiB request writes at most 1 GiB, so
  // callers loop on the count returned.
  constexpr size_t kMost = size_t{1} << 30;
#ifdef _WIN32
  return _write(fd, data, static_cast<unsigned>(size < kMost ? size : kMost));
#else
  return write(fd, data, size < kMost ? size : kMost);
#endif
}

std::string OutputError(const std::string& path, int error) {
  if (error == ENXIO) {
    return "cannot write " + path + ": nothing reads it (a named pipe or device with no reader)";
  }
  return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace pc
