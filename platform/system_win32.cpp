// Clocks and the program's place on Windows.
#include "platform/system.h"
#include "platform/win32_text.h"

namespace platform {

// Asks the Windows API for times, the program's path and free memory, and converts the answers to
// the units and UTF-8 text the callers expect, keeping only the counter frequency between calls.
int64_t WallClockNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  // FILETIME counts 100 ns ticks from 1601, so the ticks up to 1970 come off before scaling.
  constexpr int64_t k1601To1970 = 116444736000000000;
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - k1601To1970) * 100;
}

int64_t MonotonicUs() {
  // Queried once, as the frequency stays fixed while the system runs; the fallback of 1 keeps the
  // divisions below from dividing by zero.
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // In two steps, so that a counter of many ticks a second does not overflow.
  return now.QuadPart / frequency * 1'000'000 + now.QuadPart % frequency * 1'000'000 / frequency;
}

uint32_t LocalHundredthsSinceMidnight() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return static_cast<uint32_t>(((local.wHour * 60 + local.wMinute) * 60 + local.wSecond) * 100 +
                               local.wMilliseconds / 10);
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      return {};
    }
    // A truncated path returns the full buffer size, so only a smaller count means it fitted; the
    // buffer doubles from 260 up to 33280 before giving up.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) {
      return {};
    }
    path.resize(path.size() * 2);
  }
  std::string narrow = Narrow(path);
  for (char& c : narrow) {
    if (c == '\\') {
      c = '/';
    }
  }
  return narrow;
}

uint64_t FreeMemoryKb() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys / 1024 : 0;
}

}  // namespace platform
