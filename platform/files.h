// The host's files, as the emulated PC's DOS, printer and snapshots use
// them: regular files opened by name, read and written by handle, folders
// listed, files renamed, replaced and removed. Names are UTF-8 with "/"
// between folders on every host; the Windows side converts them at its
// edge. One implementation per host family (files_posix.cpp,
// files_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// What went wrong, in the terms the callers tell apart.
enum class FileError : uint8_t {
  None,
  NotFound,   // no such entry (its folder may or may not exist)
  NotFolder,  // a part of the path is no folder, or the name is too long
  Exists,     // CreateNew: the name is taken
  Denied,     // no permission, a folder or device where a file was wanted, ...
  TooMany,    // the host's limit of open files
  NoSpace,    // the disk or the file size limit is reached
  Other,
};

struct FileStatus {
  bool folder = false;
  bool regular = false;
  // The same entry under two names has the same device and inode (0 and
  // 0 where the host cannot tell cheaply).
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;  // wall-clock nanoseconds of the last change of content
  int64_t changed_ns = 0;   // ... of content or status (= modified_ns where unknown)
  int64_t size = 0;
};

// The entry `path` names: with `follow`, what a symbolic link points to,
// else the link itself.
FileError Status(const std::string& path, FileStatus* status, bool follow = false);
bool IsFolder(const std::string& path);

using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The same for an open file.
bool NoRegularFile(FileHandle file);

enum class OpenMode : uint8_t {
  Read,
  Write,
  ReadWrite,
  Create,     // read and write; made or emptied
  CreateNew,  // read and write; made, FileError::Exists when it is there
  Append,     // writes go to the end; made when missing
};

// True when `path` is there and no regular file: a folder, a named pipe,
// a device, or (on Linux) one of the kernel's files of /proc and /sys,
// which look regular and are not (/proc/self/mem is the program's own
// memory).
bool NoRegularFile(const std::string& path);

// Regular files only: a folder, pipe or device is FileError::Denied, told
// by its status before an open that could wait for a writer or act on the
// device, and checked again on what was opened.
FileError OpenFile(const std::string& path, OpenMode mode, FileHandle* file);
// Reads up to `size` bytes; fewer only at the end of the file or on an
// error (`*got` then counts what was read before it).
FileError ReadFile(FileHandle file, void* to, size_t size, size_t* got);
// Writes `size` bytes; on a full disk `*put` counts those written and the
// error is FileError::NoSpace.
FileError WriteFile(FileHandle file, const void* data, size_t size, size_t* put);
enum class Origin : uint8_t { Start, Current, End };
// Moves the file's position; `*position` is where it now is.
FileError SeekFile(FileHandle file, int64_t offset, Origin origin, int64_t* position);
FileError FileSize(FileHandle file, int64_t* size);
// Ends the file at its position.
FileError TruncateFile(FileHandle file);
// False when the host reports an error (data may not be on disk).
bool CloseFile(FileHandle file);

// `from` takes the name `to`; an entry named `to` is replaced where the
// host allows it (callers that must not replace check first).
FileError RenameFile(const std::string& from, const std::string& to);
// The regular file `from` takes the place of `to` in one step: `to` is
// always either the old file or the new one, never missing or partial.
FileError AtomicReplace(const std::string& from, const std::string& to);
FileError RemoveFile(const std::string& path);

// Calls `found(name, found_context)` for each entry of the folder in the
// order of its listing (without "." and ".."), until it returns true.
// False when the folder cannot be read to its end (or to the entry found).
using FoundEntry = bool (*)(const char* name, void* context);
bool ListFolderEntries(const char* folder, FoundEntry found, void* context);
template <typename Found>
bool ListFolder(const char* folder, const Found& found) {
  return ListFolderEntries(
      folder,
      [](const char* name, void* context) { return (*static_cast<const Found*>(context))(name); },
      const_cast<Found*>(&found));
}

// A new file in `folder`, open to read and write, that no one sees until
// KeepAs names it: where the host can, it has no name (O_TMPFILE, or a
// file made and unlinked at once) and a run killed while it writes leaves
// nothing behind; on Windows it is a hidden VORTnnnn.$$$ beside the
// target. `*work` is that name, empty where the file has none.
FileError CreateUnnamed(const std::string& folder, FileHandle* file, std::string* work);
// Gives the file from CreateUnnamed the place of `target`, whole or not at
// all: its data is put on the disk, it is renamed over `target` in one
// step, and the folder is put on the disk. On failure nothing is left
// under any new name. The file stays open.
FileError KeepAs(FileHandle file, const std::string& work, const std::string& target);

// A short text for the last host error of this thread (strerror's).
std::string LastErrorText();

}  // namespace platform
