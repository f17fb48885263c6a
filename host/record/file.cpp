#include "host/record/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/files.h"

namespace host {

std::unique_ptr<RecordFile> RecordFile::Open(const std::string& path, std::string* error) {
  const int fd = pc::OpenOutput(path, O_CREAT | O_TRUNC);
  if (fd < 0) {
    *error = pc::OutputError(path, errno);
    return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(path, fd));
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool RecordFile::Failed(int code, std::string* error) {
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
    const ssize_t n = write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return Failed(n < 0 ? errno : ENOSPC, error);
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool RecordFile::WriteAt(const uint8_t* data, size_t size, off_t offset, std::string* error) {
  if (errno_ != 0 || fd_ < 0) {
    return Failed(errno_ != 0 ? errno_ : EBADF, error);
  }
  const ssize_t n = pwrite(fd_, data, size, offset);
  if (n < 0 || static_cast<size_t>(n) != size) {
    return Failed(n < 0 ? errno : ENOSPC, error);
  }
  return true;
}

bool RecordFile::Close(std::string* error) {
  const int fd = fd_;
  fd_ = -1;
  if (fd < 0) {
    return errno_ == 0 || Failed(errno_, error);
  }
  if (close(fd) != 0) {
    return Failed(errno, error);
  }
  return errno_ == 0 || Failed(errno_, error);
}

}  // namespace host
