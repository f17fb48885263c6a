// Opening the host's files that a run reads or writes by a name from
// outside (a setting, a list, a show): nothing is waited on and nothing is
// taken over by the opening itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Returned by OpenInput for a name that is no regular file (a folder, a
// named pipe, a device): it is not opened at all.
inline constexpr int kNotRegularFile = -2;

// True when `path` is there and no regular file: a folder, a named pipe,
// a device, or one of the kernel's files of /proc and /sys, which look
// regular and are not (/proc/self/mem is the program's own memory).
bool NoRegularFile(const std::string& path);
// The same for an open file.
bool NoRegularFile(int fd);

// `path` opened to read, when it is a regular file: a device or a named
// pipe is refused by its status before any open (an open alone can wait,
// or act), and the file opened is checked again. -1 with errno when it
// cannot be opened, kNotRegularFile when it is no regular file.
int OpenInput(const std::string& path);

// `path` opened to write with `flags` (O_CREAT, O_TRUNC, O_APPEND ...),
// without waiting: a named pipe that nothing reads is refused at once
// (errno ENXIO) rather than waited on, and no terminal becomes the
// program's own. Writes to what is opened block as usual.
int OpenOutput(const std::string& path, int flags);

// A new file with no name in `folder`, open to read and write (O_TMPFILE;
// where the file system has none, a file made and unlinked at once): a
// run killed while it writes leaves nothing behind. -1 with errno. POSIX
// only (the print spool's).
int OpenUnnamed(const std::string& folder);

// write(2) of up to `size` bytes (at most a gigabyte at once, a count
// every host's C library takes): the bytes written, or -1 with errno.
int64_t WriteSome(int fd, const void* data, size_t size);

// "cannot write PATH: WHY" for errno `error` from OpenOutput or a write.
std::string OutputError(const std::string& path, int error);

}  // namespace pc
