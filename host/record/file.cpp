/*
 * Writes a recording to a file descriptor and remembers the first failure. Write, WriteAt and
 * Close all report through Failed, which stores the error code; once one is stored, no more data
 * is written and the same message comes back.
 */
#include "host/record/file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "pc/files.h"
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {
namespace {

int CloseFd(int fd) {
#ifdef _WIN32
  return _close(fd);
#else
  return close(fd);
#endif
}

// Writes all of `data` at `offset`, leaving the file's position where it
// was; the bytes written, or -1 with errno.
int64_t WriteAtOffset(int fd, const uint8_t* data, size_t size, int64_t offset) {
#ifdef _WIN32
  // The C runtime has no positioned write: move there and back.
  const int64_t was = _lseeki64(fd, 0, SEEK_CUR);
  if (was < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) {
    return -1;
  }
  const int64_t n = pc::WriteSome(fd, data, size);
  // Seeking back may change errno, which the caller reads to explain a failed write.
  const int saved = errno;
  if (_lseeki64(fd, was, SEEK_SET) < 0) {
    return -1;
  }
  errno = saved;
  return n;
#else
  return pwrite(fd, data, size, static_cast<off_t>(offset));
#endif
}

}  // namespace

std::unique_ptr<RecordFile> RecordFile::Open(const std::string& path, std::string* error) {
  const int fd = pc::OpenOutput(path, O_CREAT | O_TRUNC);
  if (fd < 0) {
    *error = pc::OutputError(path, errno);
    return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(path, fd));
}

RecordFile::~RecordFile() {
  // Covers a recording given up without Close; an error from closing is dropped here.
  if (fd_ >= 0) {
    CloseFd(fd_);
  }
}

bool RecordFile::Failed(int code, std::string* error) {
  // Keeps the first code, as later failures would hide the real cause.
  if (errno_ == 0) {
    errno_ = code;
  }
  *error = "cannot write " + path_ + ": " + std::strerror(errno_);
  return false;
}

bool RecordFile::Write(const uint8_t* data, size_t size, std::string* error) {
  if (errno_ != 0 || fd_ < 0) {
    return Failed(errno_ != 0 ? errno_ : EBADF, error);
  }
  size_t done = 0;
  while (done < size) {
    const int64_t n = pc::WriteSome(fd_, data + done, size - done);
    // Interrupted by a signal before anything was written: try again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A write of zero bytes counts as a full disk; otherwise the loop might never end.
    if (n <= 0) {
      return Failed(n < 0 ? errno : ENOSPC, error);
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool RecordFile::WriteAt(const uint8_t* data, size_t size, int64_t offset, std::string* error) {
  if (errno_ != 0 || fd_ < 0) {
    return Failed(errno_ != 0 ? errno_ : EBADF, error);
  }
  const int64_t n = WriteAtOffset(fd_, data, size, offset);
  // Unlike Write, this makes one attempt: a short write is a failure.
  if (n < 0 || static_cast<size_t>(n) != size) {
    return Failed(n < 0 ? errno : ENOSPC, error);
  }
  return true;
}

bool RecordFile::Close(std::string* error) {
  const int fd = fd_;
  // Cleared before closing, so the destructor cannot close the same descriptor twice. Later writes
  // then fail with EBADF, while a second Close after a clean one succeeds.
  fd_ = -1;
  if (fd < 0) {
    return errno_ == 0 || Failed(errno_, error);
  }
  if (CloseFd(fd) != 0) {
    return Failed(errno, error);
  }
  return errno_ == 0 || Failed(errno_, error);
}

}  // namespace host
