// INT 21h file services on the host's files. DOS names are resolved as DOS
// would find them: letters in any case, "\" or "/" between directories, a
// drive letter dropped; relative names start in Settings::dos_directory.
// Host errors come back as DOS error codes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <vector>

#include "pc/files.h"
#include "pc/machine_impl.h"

namespace pc {
namespace {

constexpr size_t kLongestName = 255;  // of a directory entry, as the host allows

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls `found(name)` for the entries of the directory `dir` in the order
// of its listing until it returns true. False when the directory cannot be
// read to its end (or to the entry found). The listing is read into a
// buffer on the stack where the host has getdents64: readdir would
// allocate a DIR of 32 KB for every lookup of a name that is not there as
// given.
template <typename Found>
bool ScanDirectory(const char* dir, const Found& found) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  alignas(dirent64) char buffer[8192];
  bool done = false;
  bool read = true;
  while (!done) {
    const ssize_t size = getdents64(fd, buffer, sizeof buffer);
    if (size <= 0) {
      read = size == 0;
      break;
    }
    for (ssize_t at = 0; at < size && !done;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      done = found(entry->d_name);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return read;
#else
  DIR* d = opendir(dir);
  if (d == nullptr) {
    return false;
  }
  bool done = false;
  bool read = true;
  while (!done) {
    errno = 0;
    const dirent* entry = readdir(d);
    if (entry == nullptr) {
      read = errno == 0;
      break;
    }
    done = found(entry->d_name);
  }
  closedir(d);
  return read;
#endif
}

uint16_t FromErrno(int error, bool parent_exists) {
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

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// IsDirectory(Parent(path)), with `scratch` for the parent's path.
bool ParentIsDirectory(const std::string& path, std::string* scratch) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    scratch->assign(".");
  } else {
    scratch->assign(path, 0, slash == 0 ? 1 : slash);
  }
  return IsDirectory(*scratch);
}

}  // namespace

namespace {

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

}  // namespace

Dos::Listing* Dos::KeptListing(const char* folder, struct stat* st, bool* stated) const {
  // A listing serves while the folder's times stand still, for a second at
  // most. The folder's times are asked only when a listing of it is kept.
  constexpr int64_t kServesNs = 1'000'000'000;
  const int64_t now = NowNs();
  const std::string_view path(folder);
  Listing* kept = nullptr;
  for (Listing& l : listings_) {
    if (l.read_ns >= 0 && now - l.read_ns < kServesNs && l.folder == path) {
      kept = &l;
      break;
    }
  }
  if (kept == nullptr) {
    return nullptr;
  }
  *stated = true;
  if (stat(folder, st) != 0) {
    st->st_nlink = 0;
    return nullptr;
  }
  if (kept->inode != st->st_ino || kept->device != st->st_dev ||
      kept->modified_ns != Nanoseconds(st->st_mtim) || kept->changed_ns != Nanoseconds(st->st_ctim)) {
    return nullptr;
  }
  kept->served = ++lookups_;
  return kept;
}

template <typename Found>
bool Dos::ScanFolder(const char* folder, const struct stat& before, bool searchable,
                     const Found& found) const {
  // A listing is kept only when the folder's entries last changed 3 s or
  // more before it was read: a change after the read then always moves the
  // folder's modification time, even where times are kept to the second
  // or two.
  constexpr int64_t kSettledNs = 3'000'000'000;
  constexpr size_t kMostNames = 64 * 1024;  // bytes of names a listing keeps
  if (before.st_nlink == 0) {
    return false;  // no stat: the folder cannot be read
  }
  const int64_t now = NowNs();
  const bool settled = now - Nanoseconds(before.st_mtim) >= kSettledNs;
  // Read aside, so that a listing that is not kept takes no kept one's place.
  std::string& names = listing_scratch_;
  names.clear();
  bool complete = settled;
  bool stopped = false;
  ++folder_reads_;
  const bool read = ScanDirectory(folder, [&](const char* name) {
    if (!stopped && found(name)) {
      stopped = true;  // read on: the whole listing is kept
      if (!settled) {
        return true;
      }
    }
    if (complete) {
      // Its length, then the name: a lookup steps over names of another
      // length. No name the host gives is longer than a byte counts.
      const size_t length = std::strlen(name);
      if (length <= kLongestName) {
        names.push_back(static_cast<char>(length));
        names.append(name, length);
      }
      complete = names.size() <= kMostNames;
    }
    return false;
  });
  struct stat after {};
  if (read && complete && stat(folder, &after) == 0 && after.st_ino == before.st_ino &&
      Nanoseconds(after.st_mtim) == Nanoseconds(before.st_mtim) &&
      Nanoseconds(after.st_ctim) == Nanoseconds(before.st_ctim)) {
    // In the place of the folder's old listing, else of the listing served
    // least lately: a folder has one listing at most.
    Listing* place = &listings_[0];
    for (Listing& l : listings_) {
      if (l.folder == folder) {
        place = &l;
        break;
      }
      if (l.read_ns < 0 || l.served < place->served) {
        place = &l;
      }
    }
    Listing& keep = *place;
    std::swap(keep.names, names);
    keep.folder = folder;
    keep.device = before.st_dev;
    keep.inode = before.st_ino;
    keep.modified_ns = Nanoseconds(before.st_mtim);
    keep.changed_ns = Nanoseconds(before.st_ctim);
    keep.searchable = searchable;
    keep.read_ns = now;
    keep.served = ++lookups_;
  }
  return read;
}

// Appends "/" and the entry of the directory `*dir` ("" for the root)
// named `name` in any case: the exact name when it exists, else the first
// match of the listing. False, `*dir` unchanged, when there is none;
// `*missing` then tells whether the name is known to be missing: the
// listing could be read and the name was simply not there.
bool Dos::AppendEntry(std::string* dir, std::string_view name, bool* missing) const {
  const char* const folder = dir->empty() ? "/" : dir->c_str();
  const auto append = [&](std::string_view entry) {
    dir->push_back('/');
    dir->append(entry);
    return true;
  };
  *missing = false;
  // From a kept listing: the exact name; else, for a name there in another
  // case, the host's answer for the name as given (its folder may match it
  // blind to case) or the listing's first match; else the name's absence,
  // where the folder was seen to be searched.
  struct stat st {};
  bool stated = false;
  Listing* const kept = KeptListing(folder, &st, &stated);
  std::string* const probe = &probe_;
  const auto probe_name = [&] {
    probe->assign(folder);
    probe->push_back('/');
    probe->append(name);
    struct stat entry_st {};
    return lstat(probe->c_str(), &entry_st) == 0;
  };
  if (kept != nullptr) {
    std::string_view first;
    const std::string& names = kept->names;
    for (size_t at = 0; at < names.size();) {
      const size_t length = static_cast<uint8_t>(names[at]);
      if (length == name.size()) {
        const std::string_view entry(names.data() + at + 1, length);
        if (entry == name) {
          return append(name);
        }
        if (first.empty() && SameIgnoringCase(entry, name)) {
          first = entry;
        }
      }
      at += length + 1;
    }
    if (!first.empty()) {
      return append(probe_name() ? name : first);
    }
    if (kept->searchable) {
      *missing = true;
      return false;
    }
    // The listing holds no such name; the host tells whether that is
    // because there is none, and then the folder is known to be searched.
    if (probe_name()) {
      return append(name);
    }
    kept->searchable = errno == ENOENT;
    *missing = kept->searchable;
    return false;
  }
  if (probe_name()) {
    return append(name);
  }
  // Only a name that is simply not there is known to be missing (not one
  // too long, say, which an open reports otherwise).
  const bool absent = errno == ENOENT;
  if (!stated && stat(folder, &st) != 0) {
    st.st_nlink = 0;
  }
  // The match is appended once the folder is read: `folder` is `*dir`'s
  // text, which the listing is kept under.
  std::string& match = match_;
  bool found = false;
  *missing = ScanFolder(folder, st, absent, [&](const char* entry) {
    if (!SameIgnoringCase(entry, name)) {
      return false;
    }
    match.assign(entry);
    found = true;
    return true;
  }) && absent;
  return found && append(match);
}

void Dos::ForgetListingsOf(const std::string& path) {
  // The folder's times move with the change, so a kept listing would not
  // serve anyway; forgetting it does not rely on that. Under any name of the
  // folder: the same folder by its device and inode.
  const std::string folder = Parent(path);
  struct stat st {};
  const bool stated = stat(folder.c_str(), &st) == 0;
  for (Listing& l : listings_) {
    if (l.folder == folder || (stated && l.inode == st.st_ino && l.device == st.st_dev)) {
      l.read_ns = -1;
    }
  }
}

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

uint16_t Dos::Resolve(std::string_view name, std::string* path) const {
  return ResolveIn(directory_, name, path);
}

uint16_t Dos::ResolveIn(const std::string& directory, std::string_view name,
                        std::string* path) const {
  // An ASCIIZ name ends at its NUL; DOS pads names with blanks, so
  // trailing blanks are no part of the name.
  missing_ = false;
  name = name.substr(0, name.find('\0'));
  while (!name.empty() && name.back() == ' ') {
    name.remove_suffix(1);
  }
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.remove_prefix(2);
  }
  if (name.empty()) {
    return dos_error::kFileNotFound;
  }
  const bool absolute = name.front() == '\\' || name.front() == '/';
  std::string& current = current_;
  bool listed = false;
  if (absolute) {
    current.clear();
  } else {
    current.assign(directory.empty() ? "." : directory);
  }
  // The parts between separators, in order.
  for (size_t start = 0, i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '\\' && name[i] != '/') {
      continue;
    }
    const std::string_view part = name.substr(start, i - start);
    const bool first = start == 0;
    const bool last = i == name.size();
    start = i + 1;
    if (part.empty()) {
      if (first && absolute) {
        continue;
      }
      if (last) {
        return dos_error::kPathNotFound;  // "DIR\" names no file
      }
      continue;  // "A\\B" as "A\B"
    }
    if (part.size() > kLongestName) {
      return dos_error::kPathNotFound;  // as the host refuses it: no entry has it
    }
    if (part == "." || part == "..") {
      if (current.empty()) {
        current = "/";
      }
      current += '/';
      current += part;
    } else if (!AppendEntry(&current, part, &listed)) {
      if (!last) {
        return dos_error::kPathNotFound;
      }
      current += '/';
      current += part;  // a new file keeps the name as given
      missing_ = listed;
    }
    if (!last && !IsDirectory(current)) {
      return dos_error::kPathNotFound;
    }
  }
  if (!absolute && current.starts_with("./")) {
    current.erase(0, 2);
  }
  *path = current;
  return dos_error::kNone;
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
