// INT 21h file services on the host's files: handles, reads through a
// buffer read ahead, writes within the disk's room, seeks, renames and
// deletes; the names are found as dos_names.cpp finds them. Host errors
// come back as DOS error codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <vector>

#include "pc/dos_paths.h"
#include "pc/files.h"
#include "pc/machine_impl.h"

namespace pc {
namespace {

using dos_paths::FromErrno;
using dos_paths::IsDirectory;
using dos_paths::Parent;
using dos_paths::ParentIsDirectory;

}  // namespace

Dos::~Dos() {
  for (File& file : files_) {
    if (file.fd >= 0) {
      close(file.fd);
    }
  }
}

void Dos::Reset(std::string directory, std::optional<uint64_t> disk_free,
                std::vector<std::string> append) {
  for (File& file : files_) {
    if (file.fd >= 0) {
      close(file.fd);
    }
    file.fd = -1;
    file.buffered = 0;
    file.taken = 0;
  }
  directory_ = std::move(directory);
  disk_free_ = disk_free;
  append_ = std::move(append);
}

uint16_t Dos::Install(int fd, Access access, uint16_t* handle) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd < 0) {
      // The slot's read buffer, if it has one, serves the new file too.
      files_[i].fd = fd;
      files_[i].access = access;
      files_[i].buffered = 0;
      files_[i].taken = 0;
      *handle = static_cast<uint16_t>(kFirstHandle + i);
      return dos_error::kNone;
    }
  }
  close(fd);
  return dos_error::kTooManyOpenFiles;
}

uint16_t Dos::OpenRegular(const std::string& path, int flags, Access access, uint16_t* handle) {
  // A directory, pipe or device is no file: refused by its status, before
  // an open that could wait for a writer or act on the device.
  if (NoRegularFile(path)) {
    return dos_error::kAccessDenied;
  }
  // O_NONBLOCK and O_NOCTTY: what replaced the file since the look is
  // neither waited on nor taken as the controlling terminal.
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    const int error = errno;
    return FromErrno(error, ParentIsDirectory(path, &probe_));
  }
  if (NoRegularFile(fd)) {
    close(fd);
    return dos_error::kAccessDenied;  // a directory, pipe or device is no file
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Install(fd, access, handle);
}

uint16_t Dos::Open(std::string_view name, Access access, uint16_t* handle) {
  int flags = O_RDONLY;
  if (access == Access::Write) {
    flags = O_WRONLY;
  } else if (access == Access::ReadWrite) {
    flags = O_RDWR;
  }
  std::string& path = open_path_;
  path.clear();
  uint16_t error = Resolve(name, &path);
  if (error == dos_error::kNone) {
    // A name its directory's listing does not hold cannot be opened to read;
    // a show that cycles through missing pictures asks at every turn.
    error = access == Access::Read && missing_ ? dos_error::kFileNotFound
                                                : OpenRegular(path, flags, access, handle);
  }
  // A file only read and missing here may come from an APPEND folder; a
  // file opened for writing never does, and one found nowhere keeps the
  // error of the current directory.
  if (access != Access::Read ||
      (error != dos_error::kFileNotFound && error != dos_error::kPathNotFound)) {
    return error;
  }
  std::string& found = append_path_;
  for (const std::string& folder : append_) {
    if (ResolveIn(folder, name, &found) == dos_error::kNone && found != path && !missing_ &&
        OpenRegular(found, O_RDONLY, access, handle) == dos_error::kNone) {
      return dos_error::kNone;
    }
  }
  return error;
}

uint16_t Dos::Create(std::string_view name, uint16_t* handle) {
  std::string path;
  if (uint16_t error = Resolve(name, &path)) {
    return error;
  }
  ForgetListingsOf(path);
  if (IsDirectory(path)) {
    return dos_error::kAccessDenied;
  }
  return OpenRegular(path, O_RDWR | O_CREAT | O_TRUNC, Access::ReadWrite, handle);
}

uint16_t Dos::CreateUnnamed(std::string_view beside, uint16_t* handle) {
  std::string path;
  if (uint16_t error = Resolve(beside, &path)) {
    return error;
  }
  const int fd = OpenUnnamed(Parent(path));
  if (fd < 0) {
    return FromErrno(errno, true);
  }
  return Install(fd, Access::ReadWrite, handle);
}

uint16_t Dos::KeepAs(uint16_t handle, std::string_view to) {
  File* file = Find(handle);
  if (file == nullptr) {
    return dos_error::kInvalidHandle;
  }
  std::string target;
  uint16_t error = Resolve(to, &target);
  if (error == dos_error::kNone) {
    ForgetListingsOf(target);
    if (IsDirectory(target)) {
      error = dos_error::kAccessDenied;
    } else if (!LinkOver(file->fd, target)) {
      error = FromErrno(errno, true);
    }
  }
  Close(handle);
  return error;
}

uint16_t Dos::CreateNew(std::string_view name, uint16_t* handle) {
  std::string path;
  if (uint16_t error = Resolve(name, &path)) {
    return error;
  }
  ForgetListingsOf(path);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    return dos_error::kFileExists;
  }
  const uint16_t error =
      OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, Access::ReadWrite, handle);
  // Taken between the look and the create.
  return error == dos_error::kAccessDenied && lstat(path.c_str(), &st) == 0 ? dos_error::kFileExists
                                                                           : error;
}

bool Dos::ReadHost(File& file, uint8_t* to, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = read(file.fd, to + *got, size - *got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      break;
    }
    *got += static_cast<size_t>(n);
  }
  return true;
}

bool Dos::DropBuffer(File& file) {
  const uint32_t unread = file.buffered - file.taken;
  file.buffered = 0;
  file.taken = 0;
  return unread == 0 || lseek(file.fd, -static_cast<off_t>(unread), SEEK_CUR) >= 0;
}

uint16_t Dos::Read(uint16_t handle, std::span<uint8_t> buffer, uint32_t* done) {
  *done = 0;
  File* file = Find(handle);
  if (file == nullptr) {
    return dos_error::kInvalidHandle;
  }
  if (file->access == Access::Write) {
    return dos_error::kAccessDenied;
  }
  size_t total = 0;
  bool fault = false;
  while (total < buffer.size()) {
    if (file->taken < file->buffered) {
      const size_t n = std::min<size_t>(file->buffered - file->taken, buffer.size() - total);
      if (n == 1) {
        buffer[total] = file->buffer[file->taken];  // a program reading a byte at a time
      } else {
        std::copy_n(file->buffer.get() + file->taken, n, buffer.data() + total);
      }
      file->taken += static_cast<uint32_t>(n);
      total += n;
      continue;
    }
    const size_t want = buffer.size() - total;
    size_t got = 0;
    if (want >= kBufferBytes) {
      // A large read goes straight to the program.
      fault = !ReadHost(*file, buffer.data() + total, want, &got);
      total += got;
      break;
    }
    if (!file->buffer) {
      file->buffer.reset(new uint8_t[kBufferBytes]);  // filled by the read
    }
    fault = !ReadHost(*file, file->buffer.get(), kBufferBytes, &got);
    file->buffered = static_cast<uint32_t>(got);
    file->taken = 0;
    if (got == 0) {
      break;
    }
  }
  *done = static_cast<uint32_t>(total);
  return fault && total == 0 ? dos_error::kReadFault : dos_error::kNone;
}

uint16_t Dos::Write(uint16_t handle, std::span<const uint8_t> data, uint32_t* done) {
  *done = 0;
  File* file = Find(handle);
  if (file == nullptr) {
    return dos_error::kInvalidHandle;
  }
  if (file->access == Access::Read) {
    return dos_error::kAccessDenied;
  }
  if (!DropBuffer(*file)) {
    return dos_error::kWriteFault;
  }
  if (data.empty()) {
    // A write of no bytes sets the file's end at the current position.
    const off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at >= 0 && ftruncate(file->fd, at) != 0) {
      return dos_error::kAccessDenied;
    }
    return dos_error::kNone;
  }
  size_t want = data.size();
  if (disk_free_) {
    want = static_cast<size_t>(std::min<uint64_t>(want, *disk_free_));
  }
  size_t total = 0;
  while (total < want) {
    const ssize_t n = write(file->fd, data.data() + total, want - total);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n < 0 && errno != ENOSPC && errno != EDQUOT && errno != EFBIG && total == 0) {
        return dos_error::kWriteFault;
      }
      break;  // disk full: a short write
    }
    total += static_cast<size_t>(n);
  }
  if (disk_free_) {
    *disk_free_ -= total;
  }
  *done = static_cast<uint32_t>(total);
  return dos_error::kNone;
}

uint16_t Dos::Close(uint16_t handle) {
  File* file = Find(handle);
  if (file == nullptr) {
    return dos_error::kInvalidHandle;
  }
  close(file->fd);
  file->fd = -1;
  file->buffered = 0;
  file->taken = 0;
  return dos_error::kNone;
}

uint16_t Dos::Seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
  uint32_t unused = 0;
  uint32_t& at = position != nullptr ? *position : unused;
  at = 0;
  File* file = Find(handle);
  if (file == nullptr) {
    return dos_error::kInvalidHandle;
  }
  if (origin > 2) {
    return dos_error::kFunction;
  }
  if (!DropBuffer(*file)) {
    return dos_error::kSeekError;
  }
  struct stat st {};
  int64_t base = 0;
  if (origin == 1) {
    const off_t current = lseek(file->fd, 0, SEEK_CUR);
    if (current < 0) {
      return dos_error::kSeekError;
    }
    base = current;
  } else if (origin == 2) {
    if (fstat(file->fd, &st) != 0) {
      return dos_error::kSeekError;
    }
    base = st.st_size;
  }
  // Computed here rather than by the host's SEEK_CUR/SEEK_END so a refused
  // position never moves the pointer.
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t{UINT32_MAX}) {
    return dos_error::kSeekError;
  }
  if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return dos_error::kSeekError;
  }
  at = static_cast<uint32_t>(target);
  return dos_error::kNone;
}

uint16_t Dos::Rename(std::string_view from, std::string_view to) {
  return Move(from, to, /*replace=*/false);
}

uint16_t Dos::Replace(std::string_view from, std::string_view to) {
  return Move(from, to, /*replace=*/true);
}

// A rename never goes over a file, as DOS's does; a replace puts a regular
// file in the place of another in one rename(2).
uint16_t Dos::Move(std::string_view from, std::string_view to, bool replace) {
  std::string source;
  std::string target;
  if (uint16_t error = Resolve(from, &source)) {
    return error;
  }
  if (uint16_t error = Resolve(to, &target)) {
    return error;
  }
  ForgetListingsOf(source);
  ForgetListingsOf(target);
  struct stat st {};
  if (lstat(source.c_str(), &st) != 0) {
    return FromErrno(errno, IsDirectory(Parent(source)));
  }
  if (replace) {
    if (!S_ISREG(st.st_mode) || IsDirectory(target)) {
      return dos_error::kAccessDenied;
    }
  } else if (lstat(target.c_str(), &st) == 0) {
    return dos_error::kAccessDenied;
  }
  if (rename(source.c_str(), target.c_str()) != 0) {
    return FromErrno(errno, true);
  }
  return dos_error::kNone;
}

uint16_t Dos::Delete(std::string_view name) {
  std::string path;
  if (uint16_t error = Resolve(name, &path)) {
    return error;
  }
  ForgetListingsOf(path);
  if (IsDirectory(path)) {
    return dos_error::kAccessDenied;
  }
  if (unlink(path.c_str()) != 0) {
    return FromErrno(errno, IsDirectory(Parent(path)));
  }
  return dos_error::kNone;
}

}  // namespace pc
