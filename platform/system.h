// The rest of what the emulated PC asks of its host: clocks, the program's
// own place, memory, and the host's conventions for lists of folders.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Wall-clock time in nanoseconds since 1970.
int64_t WallClockNs();
// A monotonic clock in microseconds from an arbitrary start.
int64_t MonotonicUs();
// The local time now, in hundredths of a second since midnight.
uint32_t LocalHundredthsSinceMidnight();

// The full path of the running program ("/" between folders), empty when
// it cannot be told.
std::string ExecutablePath();
// The physical memory the host has free, in KB (0 when unknown).
uint64_t FreeMemoryKb();

// Separates folders in PATH and VORTELLE_APPEND (":" on POSIX, ";" on
// Windows, whose names hold ":" after a drive letter).
#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

}  // namespace platform
