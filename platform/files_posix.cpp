// The host's files on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/statfs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace platform {
namespace {

// Carries out the file operations with POSIX calls and turns errno into the few FileError values
// callers tell apart. A FileHandle here is a plain descriptor. OpenFile looks at the path before
// opening it and at the descriptor afterwards, so reading, writing and seeking work on regular
// files. For a safe save, CreateUnnamed makes the work file, the caller fills it through
// WriteFile, and KeepAs syncs it and renames it over the target. Results go through out
// parameters, while errno stays behind for LastErrorText.
FileError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return FileError::NotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return FileError::NotFolder;
    case EEXIST:
      return FileError::Exists;
    case EMFILE:
    case ENFILE:
      return FileError::TooMany;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return FileError::NoSpace;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return FileError::Denied;
    default:
      return FileError::Other;
  }
}

// The seconds are widened to 64 bits before the multiplication, so a 32-bit time_t cannot
// overflow: 2 s and 5 ns give 2,000,000,005.
int64_t Nanoseconds(const timespec& t) {
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void Fill(const struct stat& st, FileStatus* status) {
  status->folder = S_ISDIR(st.st_mode);
  status->regular = S_ISREG(st.st_mode);
  status->device = static_cast<uint64_t>(st.st_dev);
  status->inode = static_cast<uint64_t>(st.st_ino);
#ifdef __APPLE__
  status->modified_ns = Nanoseconds(st.st_mtimespec);
  status->changed_ns = Nanoseconds(st.st_ctimespec);
#else
  status->modified_ns = Nanoseconds(st.st_mtim);
  status->changed_ns = Nanoseconds(st.st_ctim);
#endif
  status->size = static_cast<int64_t>(st.st_size);
}

int fd_of(FileHandle file) {
  return static_cast<int>(file);
}

#ifdef __linux__
// The kernel's own file systems.
constexpr long kProcFs = 0x9FA0;
constexpr long kSysFs = 0x62656572;

// Both sides are compared as long because the type of f_type differs between architectures.
bool KernelFiles(const struct statfs& fs) {
  return static_cast<long>(fs.f_type) == kProcFs || static_cast<long>(fs.f_type) == kSysFs;
}
#endif

}  // namespace

// A descriptor that fstat cannot examine counts as no regular file, so OpenFile refuses it. The
// overload for paths answers the other way round, since a missing path may still be created.
bool NoRegularFile(FileHandle file) {
  const int fd = fd_of(file);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return true;
  }
#ifdef __linux__
  // Files of these file systems can report S_ISREG, so the mode alone does not tell them apart;
  // the file system they live on does. If fstatfs fails, the answer of the mode stands.
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && KernelFiles(fs);
#else
  return false;
#endif
}

// On failure `*status` is left as it was. A link that points nowhere is NotFound with `follow`;
// without it the link itself is described, neither folder nor regular.
FileError Status(const std::string& path, FileStatus* status, bool follow) {
  struct stat st {};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    return FromErrno(errno);
  }
  Fill(st, status);
  return FileError::None;
}

// stat follows links, so a link to a device is judged as the device.
bool NoRegularFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return false;  // not there (yet)
  }
  if (!S_ISREG(st.st_mode)) {
    return true;
  }
#ifdef __linux__
  struct statfs fs {};
  return statfs(path.c_str(), &fs) == 0 && KernelFiles(fs);
#else
  return false;
#endif
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileError OpenFile(const std::string& path, OpenMode mode, FileHandle* file) {
  *file = kNoFile;
  int flags = O_RDONLY;
  switch (mode) {
    case OpenMode::Read:
      break;
    case OpenMode::Write:
      flags = O_WRONLY;
      break;
    case OpenMode::ReadWrite:
      flags = O_RDWR;
      break;
    case OpenMode::Create:
      flags = O_RDWR | O_CREAT | O_TRUNC;
      break;
    case OpenMode::CreateNew:
      // O_EXCL makes the test for the name and the creation one step; a separate check would leave
      // room for another program to take the name in between.
      flags = O_RDWR | O_CREAT | O_EXCL;
      break;
    case OpenMode::Append:
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  // This has to come before open: opening has effects of its own, such as O_TRUNC emptying the
  // file. A missing path passes, and open then creates it or reports NotFound.
  if (NoRegularFile(path)) {
    return FileError::Denied;
  }
  // O_NONBLOCK and O_NOCTTY: what replaced the file since the look is
  // neither waited on nor taken as the controlling terminal.
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    return FromErrno(errno);
  }
  if (NoRegularFile(fd)) {
    close(fd);
    return FileError::Denied;  // a directory, pipe or device is no file
  }
  // O_NONBLOCK was wanted for the open alone. The current flags are read first and one bit is
  // cleared, so O_APPEND stays set.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *file = fd;
  return FileError::None;
}

FileError ReadFile(FileHandle file, void* to, size_t size, size_t* got) {
  *got = 0;
  auto* bytes = static_cast<uint8_t*>(to);
  // read may return less than asked without being at the end. With size 10 and a first read of 4,
  // the next one asks for 6 bytes at offset 4. A size of 0 returns at once without a read.
  while (*got < size) {
    const ssize_t n = read(fd_of(file), bytes + *got, size - *got);
    // A signal arrived before anything was read; nothing is lost by asking again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return FromErrno(errno);
    }
    if (n == 0) {
      break;
    }
    *got += static_cast<size_t>(n);
  }
  return FileError::None;
}

FileError WriteFile(FileHandle file, const void* data, size_t size, size_t* put) {
  *put = 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (*put < size) {
    const ssize_t n = write(fd_of(file), bytes + *put, size - *put);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return FromErrno(errno);
    }
    // No progress and no error: taken as a full disk, since going round again might never end.
    if (n == 0) {
      return FileError::NoSpace;
    }
    *put += static_cast<size_t>(n);
  }
  return FileError::None;
}

// A position past the end is allowed and does not grow the file by itself. One before the start
// fails, and `*position` is then left alone.
FileError SeekFile(FileHandle file, int64_t offset, Origin origin, int64_t* position) {
  const int whence = origin == Origin::Start     ? SEEK_SET
                     : origin == Origin::Current ? SEEK_CUR
                                                 : SEEK_END;
  const off_t at = lseek(fd_of(file), static_cast<off_t>(offset), whence);
  if (at < 0) {
    return FromErrno(errno);
  }
  *position = at;
  return FileError::None;
}

FileError FileSize(FileHandle file, int64_t* size) {
  struct stat st {};
  if (fstat(fd_of(file), &st) != 0) {
    return FromErrno(errno);
  }
  *size = static_cast<int64_t>(st.st_size);
  return FileError::None;
}

// lseek by 0 from the current place just asks for the position. ftruncate cuts there, or fills up
// with zeros when the position lies past the end, and does not move it.
FileError TruncateFile(FileHandle file) {
  const off_t at = lseek(fd_of(file), 0, SEEK_CUR);
  if (at < 0 || ftruncate(fd_of(file), at) != 0) {
    return FromErrno(errno);
  }
  return FileError::None;
}

// Do not call this again after false: on Linux the descriptor is released even then, and its
// number may already belong to another open file.
bool CloseFile(FileHandle file) {
  return close(fd_of(file)) == 0;
}

// rename does not copy, so names on two different file systems fail, with EXDEV, which becomes
// Other.
FileError RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? FileError::None : FromErrno(errno);
}

FileError AtomicReplace(const std::string& from, const std::string& to) {
  return RenameFile(from, to);  // rename(2) is atomic
}

// unlink takes away the name; handles still open keep the content until they are closed. A
// symbolic link is removed itself, not what it points to.
FileError RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? FileError::None : FromErrno(errno);
}

// The listing is read into a buffer on the stack where the host has
// getdents64: readdir would allocate a DIR of 32 KB for every lookup of a
// name that is not there as given.
bool ListFolderEntries(const char* folder, FoundEntry found, void* context) {
  // Matches exactly "." and ".."; names such as ".git" or "..." are passed on. The tests run left
  // to right and stop at the terminator, so nothing beyond it is read.
  const auto skip = [](const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
  };
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  alignas(dirent64) char buffer[8192];
  bool done = false;
  bool read = true;
  while (!done) {
    // The result is the number of bytes filled in, 0 at the end of the folder and negative on an
    // error, hence `read = size == 0`.
    const ssize_t size = getdents64(fd, buffer, sizeof buffer);
    if (size <= 0) {
      read = size == 0;
      break;
    }
    for (ssize_t at = 0; at < size && !done;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      // The name points into the buffer, which the next call overwrites, so `found` must copy what
      // it wants to keep.
      done = !skip(entry->d_name) && found(entry->d_name, context);
      // Records vary in length with their names; d_reclen leads to the next one.
      at += entry->d_reclen;
    }
  }
  close(fd);
  return read;
#else
  DIR* d = opendir(folder);
  if (d == nullptr) {
    return false;
  }
  bool done = false;
  bool read = true;
  while (!done) {
    // readdir returns null both at the end and on an error, and errno alone tells which. It is
    // cleared on each round because `found` may have changed it.
    errno = 0;
    const dirent* entry = readdir(d);
    if (entry == nullptr) {
      read = errno == 0;
      break;
    }
    done = !skip(entry->d_name) && found(entry->d_name, context);
  }
  closedir(d);
  return read;
#endif
}

FileError CreateUnnamed(const std::string& folder, FileHandle* file, std::string* work) {
  work->clear();
  *file = kNoFile;
  const std::string dir = folder.empty() ? "." : folder;
#ifdef __EMSCRIPTEN__
  // The browser's file system has no unnamed files and no /proc to name
  // one by; its folder goes with the page, so a named work file does.
  constexpr char kHex[] = "0123456789ABCDEF";
  for (uint32_t n = 0; n < 64; ++n) {
    std::string name = dir + "/VORT";
    for (int shift = 12; shift >= 0; shift -= 4) {
      name += kHex[(n >> shift) & 15];
    }
    name += ".$$$";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      *file = fd;
      *work = std::move(name);
      return FileError::None;
    }
    if (errno != EEXIST) {
      return FromErrno(errno);
    }
  }
  return FileError::Exists;
#else
#ifdef O_TMPFILE
  // Without O_EXCL, which would forbid it, such a file may later be given a name by linkat.
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd >= 0) {
    *file = fd;
    return FileError::None;
  }
  // These errors mean that the kernel or file system lacks O_TMPFILE, so the named way is tried.
  // Others, such as a missing folder, would stop that too and are reported.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return FromErrno(errno);
  }
#endif
  std::string pattern = dir + "/vortelle-XXXXXX";
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0) {
    return FromErrno(errno);
  }
  unlink(pattern.c_str());
  *file = named;
  return FileError::None;
#endif
}

namespace {

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/"; without the test for 0 the last
// would be an empty string.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileError KeepAs(FileHandle file, const std::string& work, const std::string& target) {
  const int fd = fd_of(file);
  // The data must reach the disk before the name does; otherwise a crash after the rename could
  // leave the target with missing content.
  if (fsync(fd) != 0) {
    return FromErrno(errno);
  }
  if (!work.empty()) {  // a named work file: renamed over the target
    if (rename(work.c_str(), target.c_str()) != 0) {
      const int error = errno;
      unlink(work.c_str());
      return FromErrno(error);
    }
    return FileError::None;
  }
  // A name of its own beside the target (a name taken is passed over),
  // which is then renamed over the target.
  const std::string folder = Folder(target);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string named;
  bool linked = false;
  // Starts from the low 16 bits of the process number, so that programs running together tend to
  // try different names. Process 70000 is 0x11170, giving VORT1170.$$$; after FFFF comes 0000.
  for (uint32_t n = static_cast<uint32_t>(getpid()) & 0xFFFF, tries = 0; tries < 64 && !linked;
       ++tries, n = (n + 1) & 0xFFFF) {
    named = folder + "/VORT";
    for (int shift = 12; shift >= 0; shift -= 4) {
      named += kHex[(n >> shift) & 15];
    }
    named += ".$$$";
    // linkat cannot replace an existing name, hence the link first and the rename after it.
    // AT_SYMLINK_FOLLOW leads from the /proc entry to the open file; without it the link in /proc
    // itself would be meant.
    linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!linked && errno != EEXIST) {
      return FromErrno(errno);
    }
  }
  if (!linked) {
    return FileError::Exists;
  }
  if (rename(named.c_str(), target.c_str()) != 0) {
    // Kept before unlink, which may set errno itself.
    const int error = errno;
    unlink(named.c_str());
    return FromErrno(error);
  }
  // The rename changed the folder, not the file, so the fsync of the file does not cover it.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return FileError::None;
}

// Call this right after the failure: a later library call may change errno.
std::string LastErrorText() {
  return std::strerror(errno);
}

}  // namespace platform
