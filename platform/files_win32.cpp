// The host's files on Windows, through the wide-character API: names
// arrive as UTF-8 and are converted here. Files are opened shared for
// reading, writing and deleting, so that a file open in one place can be
// renamed, replaced or removed in another, as on POSIX.
#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/win32_text.h"

namespace platform {
namespace {

// Carries out the same operations through the Win32 API, with a FileHandle holding the HANDLE and
// system error codes reduced to FileError. Paths pass through Widen on their way in, and listed
// names through Narrow on their way out. OpenFile checks the path, opens it, then checks the
// handle. CreateUnnamed makes a hidden work file and hands back its name, which KeepAs needs to
// flush the file and move it over the target. Errors come from the thread's last error, which is
// read before cleanup calls can change it.
FileError FromLastError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return FileError::NotFound;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return FileError::NotFolder;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileError::Exists;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileError::TooMany;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return FileError::Denied;
    default:
      return FileError::Other;
  }
}

// Has to run straight after the failed call, as another API call may overwrite the value.
FileError LastError() {
  return FromLastError(GetLastError());
}

// FILETIME counts 100 ns from 1601.
int64_t UnixNs(const FILETIME& time) {
  // The distance from 1601 to 1970 in ticks of 100 ns. A time of 116444736010000000 is 10,000,000
  // ticks later, which times 100 gives 1,000,000,000 ns, one second into 1970.
  constexpr int64_t k1601To1970 = 116444736000000000;
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - k1601To1970) * 100;
}

HANDLE handle_of(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

// FILE_INFO_BY_HANDLE_CLASS's FileDispositionInfoEx (Windows 10 1607),
// which older headers lack.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The API counts bytes in 32 bits. A request of 4 GiB cast straight to DWORD would become 0 and
// look like the end of the file; with this cap, 2.5 GiB goes as 1, 1 and 0.5 GiB.
constexpr DWORD kMostAtOnce = 1u << 30;

}  // namespace

// Works from the path without opening the file, so a file that others hold open can be asked about
// too.
FileError Status(const std::string& path, FileStatus* status, bool follow) {
  (void)follow;  // links are rare and resolved by the file system
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return LastError();
  }
  status->folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status->regular = !status->folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  // Two names cannot be recognised as the same entry by these zeros; callers must treat them as
  // unknown, not as equal.
  status->device = 0;
  status->inode = 0;
  status->modified_ns = UnixNs(data.ftLastWriteTime);
  status->changed_ns = status->modified_ns;
  // The size comes in two halves of 32 bits. The upper one is widened before the shift: high 1 and
  // low 0 make 4,294,967,296.
  status->size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return FileError::None;
}

// A path whose status cannot be read gives false, which lets OpenFile go on and create the file or
// report the real error.
bool NoRegularFile(const std::string& path) {
  FileStatus status;
  return Status(path, &status, /*follow=*/true) == FileError::None && !status.regular;
}

// An invalid handle has an unknown type and so counts as no regular file. A folder's handle would
// count as disk, but CreateFileW as OpenFile calls it does not open folders.
bool NoRegularFile(FileHandle file) {
  return GetFileType(handle_of(file)) != FILE_TYPE_DISK;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  // The failure value has all bits set, the folder bit among them, so without the first test a
  // missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileError OpenFile(const std::string& path, OpenMode mode, FileHandle* file) {
  *file = kNoFile;
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::Read:
      break;
    case OpenMode::Write:
      access = GENERIC_WRITE;
      break;
    case OpenMode::ReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case OpenMode::Create:
      access = GENERIC_READ | GENERIC_WRITE;
      // Empties a file that is there, as part of the open itself; that is why the path is checked
      // before.
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::CreateNew:
      access = GENERIC_READ | GENERIC_WRITE;
      // Fails when the name is taken, with test and creation in one step.
      disposition = CREATE_NEW;
      break;
    case OpenMode::Append:
      // Append access without the right to write elsewhere: the system puts the data at the end
      // wherever the file's position is.
      access = FILE_APPEND_DATA;
      disposition = OPEN_ALWAYS;
      break;
  }
  if (NoRegularFile(path)) {
    return FileError::Denied;
  }
  // Null security attributes also mean that child processes do not inherit the handle.
  const HANDLE handle = CreateFileW(Widen(path).c_str(), access, kShareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return LastError();  // a folder is ERROR_ACCESS_DENIED
  }
  if (NoRegularFile(reinterpret_cast<FileHandle>(handle))) {
    CloseHandle(handle);
    return FileError::Denied;  // a pipe or device is no file
  }
  *file = reinterpret_cast<FileHandle>(handle);
  return FileError::None;
}

// Goes on until `size` bytes are there or the file ends; on an error `*got` still counts the
// pieces already read.
FileError ReadFile(FileHandle file, void* to, size_t size, size_t* got) {
  *got = 0;
  auto* bytes = static_cast<uint8_t*>(to);
  while (*got < size) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - *got, kMostAtOnce));
    DWORD n = 0;
    // The leading :: is needed: inside this namespace the bare name finds the function being
    // defined, not the system's.
    if (!::ReadFile(handle_of(file), bytes + *got, want, &n, nullptr)) {
      const DWORD error = GetLastError();
      // Reaching the end can also be reported as an error; callers see it as a short read, just
      // like a count of 0.
      return error == ERROR_HANDLE_EOF ? FileError::None : FromLastError(error);
    }
    if (n == 0) {
      break;
    }
    *got += n;
  }
  return FileError::None;
}

FileError WriteFile(FileHandle file, const void* data, size_t size, size_t* put) {
  *put = 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (*put < size) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - *put, kMostAtOnce));
    DWORD n = 0;
    if (!::WriteFile(handle_of(file), bytes + *put, want, &n, nullptr)) {
      return LastError();
    }
    // Success with nothing written would repeat for ever, so it ends the loop as a full disk.
    if (n == 0) {
      return FileError::NoSpace;
    }
    *put += n;
  }
  return FileError::None;
}

// Offset and result are 64 bits wide, so files over 4 GiB work. Moving past the end succeeds
// without growing the file; moving before the start fails and leaves `*position` alone.
FileError SeekFile(FileHandle file, int64_t offset, Origin origin, int64_t* position) {
  const DWORD method = origin == Origin::Start     ? FILE_BEGIN
                       : origin == Origin::Current ? FILE_CURRENT
                                                   : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(handle_of(file), distance, &at, method)) {
    return LastError();
  }
  *position = at.QuadPart;
  return FileError::None;
}

FileError FileSize(FileHandle file, int64_t* size) {
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(handle_of(file), &bytes)) {
    return LastError();
  }
  *size = bytes.QuadPart;
  return FileError::None;
}

// SetEndOfFile takes the handle's current position by itself, so callers seek first. A position
// past the end makes the file longer. The handle needs write access.
FileError TruncateFile(FileHandle file) {
  return SetEndOfFile(handle_of(file)) ? FileError::None : LastError();
}

bool CloseFile(FileHandle file) {
  return CloseHandle(handle_of(file)) != 0;
}

// Copying is not allowed by the flags, so moving a file to another volume fails instead of turning
// into a slow copy that could stop halfway.
FileError RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)
             ? FileError::None
             : LastError();
}

// Unlike RenameFile, this asks for write-through: the call does not return before the move has
// been put on the disk.
FileError AtomicReplace(const std::string& from, const std::string& to) {
  // A rename within one volume: the target's name points at the old file
  // or at the new one, never at neither.
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? FileError::None
             : LastError();
}

FileError RemoveFile(const std::string& path) {
  // The name goes at once, as on POSIX, even while a handle of the file is
  // open (a plain delete keeps the name until the last one closes) where
  // the system can; else the plain delete.
  const std::wstring wide = Widen(path);
  // Asks for the right to delete and nothing more. With the reparse point flag a symbolic link is
  // opened itself, so the link goes and its target stays.
  const HANDLE handle = CreateFileW(wide.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO_EX dispose{};
    dispose.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    const bool gone =
        SetFileInformationByHandle(handle, kDispositionInfoEx, &dispose, sizeof dispose) != 0;
    // With POSIX semantics the name disappears when this handle closes, so it must be closed
    // before success is reported.
    CloseHandle(handle);
    if (gone) {
      return FileError::None;
    }
  }
  // Reached when the open or the newer kind of delete failed. If this fails as well, its error is
  // the one the caller gets.
  return DeleteFileW(wide.c_str()) ? FileError::None : LastError();
}

bool ListFolderEntries(const char* folder, FoundEntry found, void* context) {
  std::wstring pattern = Widen(folder);
  // The search needs a pattern: "C:/dos" becomes "C:/dos\*", while "C:/" gets just the star. An
  // empty folder name becomes "*", the current folder.
  if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  // The basic level leaves out the short 8.3 names, which are not used here, and the large fetch
  // asks for more entries at a time.
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // The root of an empty drive has no "." or ".." and ends up here, which is a complete listing.
    // A folder that does not exist gives ERROR_PATH_NOT_FOUND and so false.
    return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty listing
  }
  bool read = true;
  std::string name;
  while (true) {
    const std::wstring_view wide(entry.cFileName);
    if (wide != L"." && wide != L"..") {
      // The string is reused for the next entry, so the pointer given to `found` holds only during
      // the call.
      name = Narrow(wide);
      if (found(name.c_str(), context)) {
        break;
      }
    }
    if (!FindNextFileW(find, &entry)) {
      // Running out of entries is also reported as a failure; any other error means the listing
      // was cut short.
      read = GetLastError() == ERROR_NO_MORE_FILES;
      break;
    }
  }
  FindClose(find);
  return read;
}

FileError CreateUnnamed(const std::string& folder, FileHandle* file, std::string* work) {
  *file = kNoFile;
  const std::string dir = folder.empty() ? "." : folder;
  constexpr char kHex[] = "0123456789ABCDEF";
  // Begins at the low 16 bits of the process number, so that two running programs seldom compete
  // for a name. Process 4660 is 0x1234 and tries VORT1234.$$$ first, then VORT1235.$$$.
  for (uint32_t n = GetCurrentProcessId() & 0xFFFF, tries = 0; tries < 64;
       ++tries, n = (n + 1) & 0xFFFF) {
    std::string name = dir + "/VORT";
    for (int shift = 12; shift >= 0; shift -= 4) {
      name += kHex[(n >> shift) & 15];
    }
    name += ".$$$";
    // CREATE_NEW never opens a file someone else made. Sharing for deletion is what later lets
    // KeepAs rename the file while this handle is open.
    const HANDLE handle =
        CreateFileW(Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      *file = reinterpret_cast<FileHandle>(handle);
      *work = std::move(name);
      return FileError::None;
    }
    const DWORD error = GetLastError();
    // A taken name moves on to the next number; other errors would most likely repeat for each
    // name, so they end the search. After 64 taken names the result is Exists.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return FromLastError(error);
    }
  }
  return FileError::Exists;
}

// The order matters: flush the data, drop the hidden and temporary attributes, then move. The
// target is untouched until the move, and a failed flush or move deletes the work file.
FileError KeepAs(FileHandle file, const std::string& work, const std::string& target) {
  const std::wstring from = Widen(work);
  if (!FlushFileBuffers(handle_of(file))) {
    // Read before DeleteFileW, which may replace the last error with its own.
    const FileError error = LastError();
    DeleteFileW(from.c_str());
    return error;
  }
  // The name given is the target's, shown as an ordinary file.
  SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(from.c_str(), Widen(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const FileError error = LastError();
    DeleteFileW(from.c_str());
    return error;
  }
  return FileError::None;
}

std::string LastErrorText() {
  // Taken first, because the calls below may change it.
  const DWORD error = GetLastError();
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast of a pointer to a pointer. LocalFree must release it; on failure it stays null, which
  // LocalFree accepts.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(std::wstring_view(text, length)) : std::string();
  LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied." plus CR and LF
  // becomes "Access is denied", fit for use inside a sentence.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  // A code without a system text still says something, for example "error 4660".
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace platform
