// INT 21h file services on the host's files: handles, reads through a
// buffer read ahead, writes within the disk's room, seeks, renames and
// deletes; the names are found as dos_names.cpp finds them. Host errors
// come back as DOS error codes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/dos_paths.h"
#include "pc/machine_impl.h"
#include "platform/files.h"

namespace pc {
namespace {

using dos_paths::FromHost;
using dos_paths::IsDirectory;
using dos_paths::Parent;
using dos_paths::ParentIsDirectory;

}  // namespace

Dos::~Dos() {
  for (File& file : files_) {
    if (file.fd != platform::kNoFile) {
      platform::CloseFile(file.fd);
      DropWork(file);
    }
  }
}

void Dos::Reset(std::string directory, std::optional<uint64_t> disk_free,
                std::vector<std::string> append) {
  for (File& file : files_) {
    if (file.fd != platform::kNoFile) {
      platform::CloseFile(file.fd);
      DropWork(file);
    }
    file.fd = platform::kNoFile;
    file.buffered = 0;
    file.taken = 0;
  }
  directory_ = std::move(directory);
  disk_free_ = disk_free;
  append_ = std::move(append);
}

void Dos::DropWork(File& file) {
  if (!file.work.empty()) {
    platform::RemoveFile(file.work);  // a file made to be kept and never kept
    file.work.clear();
  }
}

uint16_t Dos::Install(platform::FileHandle fd, Access access, uint16_t* handle) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd == platform::kNoFile) {
      // The slot's read buffer, if it has one, serves the new file too.
      files_[i].fd = fd;
      files_[i].access = access;
      files_[i].buffered = 0;
      files_[i].taken = 0;
      *handle = static_cast<uint16_t>(kFirstHandle + i);
      return dos_error::kNone;
    }
  }
  platform::CloseFile(fd);
  return dos_error::kTooManyOpenFiles;
}

uint16_t Dos::OpenRegular(const std::string& path, platform::OpenMode mode, Access access,
                          uint16_t* handle) {
  // No free handle: nothing is opened, so a create neither makes nor
  // empties the file.
  if (std::none_of(files_.begin(), files_.end(),
                   [](const File& file) { return file.fd == platform::kNoFile; })) {
    return dos_error::kTooManyOpenFiles;
  }
  platform::FileHandle fd = platform::kNoFile;
  const platform::FileError error = platform::OpenFile(path, mode, &fd);
  if (error == platform::FileError::Exists) {
    return dos_error::kFileExists;
  }
  if (error != platform::FileError::None) {
    return FromHost(error, ParentIsDirectory(path, &probe_));
  }
  return Install(fd, access, handle);
}

uint16_t Dos::Open(std::string_view name, Access access, uint16_t* handle) {
  platform::OpenMode mode = platform::OpenMode::Read;
  if (access == Access::Write) {
    mode = platform::OpenMode::Write;
  } else if (access == Access::ReadWrite) {
    mode = platform::OpenMode::ReadWrite;
  }
  std::string& path = open_path_;
  path.clear();
  uint16_t error = Resolve(name, &path);
  if (error == dos_error::kNone) {
    // A name its directory's listing does not hold cannot be opened to read;
    // a show that cycles through missing pictures asks at every turn.
    error = access == Access::Read && missing_ ? dos_error::kFileNotFound
                                               : OpenRegular(path, mode, access, handle);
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
        OpenRegular(found, platform::OpenMode::Read, access, handle) == dos_error::kNone) {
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
  return OpenRegular(path, platform::OpenMode::Create, Access::ReadWrite, handle);
}

uint16_t Dos::CreateUnnamed(std::string_view beside, uint16_t* handle) {
  std::string path;
  if (uint16_t error = Resolve(beside, &path)) {
    return error;
  }
  platform::FileHandle fd = platform::kNoFile;
  std::string work;
  if (const platform::FileError error = platform::CreateUnnamed(Parent(path), &fd, &work);
      error != platform::FileError::None) {
    return FromHost(error, true);
  }
  ForgetListingsOf(path);  // where the host gives the file a name of its own
  const uint16_t error = Install(fd, Access::ReadWrite, handle);
  if (error == dos_error::kNone) {
    files_[*handle - kFirstHandle].work = std::move(work);
  } else if (!work.empty()) {
    platform::RemoveFile(work);
  }
  return error;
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
    } else if (const platform::FileError kept = platform::KeepAs(file->fd, file->work, target);
               kept != platform::FileError::None) {
      error = FromHost(kept, true);
    } else {
      file->work.clear();  // it is the target now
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
  platform::FileStatus st;
  if (platform::Status(path, &st) == platform::FileError::None) {
    return dos_error::kFileExists;
  }
  const uint16_t error =
      OpenRegular(path, platform::OpenMode::CreateNew, Access::ReadWrite, handle);
  // Taken between the look and the create.
  return error == dos_error::kAccessDenied &&
                 platform::Status(path, &st) == platform::FileError::None
             ? dos_error::kFileExists
             : error;
}

bool Dos::ReadHost(File& file, uint8_t* to, size_t size, size_t* got) {
  return platform::ReadFile(file.fd, to, size, got) == platform::FileError::None;
}

bool Dos::DropBuffer(File& file) {
  const uint32_t unread = file.buffered - file.taken;
  file.buffered = 0;
  file.taken = 0;
  int64_t at = 0;
  return unread == 0 || platform::SeekFile(file.fd, -int64_t{unread}, platform::Origin::Current,
                                           &at) == platform::FileError::None;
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
  // Another handle may have the same file open with bytes read ahead: they
  // go back to it, so that its next read sees what this write leaves.
  for (File& other : files_) {
    if (&other != file && other.fd != platform::kNoFile && other.buffered != 0) {
      DropBuffer(other);
    }
  }
  if (data.empty()) {
    // A write of no bytes sets the file's end at the current position.
    return platform::TruncateFile(file->fd) == platform::FileError::None ? dos_error::kNone
                                                                         : dos_error::kAccessDenied;
  }
  size_t want = data.size();
  if (disk_free_) {
    want = static_cast<size_t>(std::min<uint64_t>(want, *disk_free_));
  }
  size_t total = 0;
  const platform::FileError error = platform::WriteFile(file->fd, data.data(), want, &total);
  if (error != platform::FileError::None && error != platform::FileError::NoSpace && total == 0) {
    return dos_error::kWriteFault;
  }
  // Disk full: a short write.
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
  platform::CloseFile(file->fd);
  file->fd = platform::kNoFile;
  DropWork(*file);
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
  int64_t base = 0;
  if (origin == 1) {
    if (platform::SeekFile(file->fd, 0, platform::Origin::Current, &base) !=
        platform::FileError::None) {
      return dos_error::kSeekError;
    }
  } else if (origin == 2) {
    if (platform::FileSize(file->fd, &base) != platform::FileError::None) {
      return dos_error::kSeekError;
    }
  }
  // Computed here rather than by the host's SEEK_CUR/SEEK_END so a refused
  // position never moves the pointer.
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t{UINT32_MAX}) {
    return dos_error::kSeekError;
  }
  int64_t moved = 0;
  if (platform::SeekFile(file->fd, target, platform::Origin::Start, &moved) !=
      platform::FileError::None) {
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
// file in the place of another in one step.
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
  platform::FileStatus st;
  if (const platform::FileError error = platform::Status(source, &st);
      error != platform::FileError::None) {
    return FromHost(error, IsDirectory(Parent(source)));
  }
  if (replace) {
    if (!st.regular || IsDirectory(target)) {
      return dos_error::kAccessDenied;
    }
  } else if (platform::Status(target, &st) == platform::FileError::None) {
    return dos_error::kAccessDenied;
  }
  const platform::FileError error =
      replace ? platform::AtomicReplace(source, target) : platform::RenameFile(source, target);
  return error == platform::FileError::None ? dos_error::kNone : FromHost(error, true);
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
  if (const platform::FileError error = platform::RemoveFile(path);
      error != platform::FileError::None) {
    return FromHost(error, IsDirectory(Parent(path)));
  }
  return dos_error::kNone;
}

}  // namespace pc
