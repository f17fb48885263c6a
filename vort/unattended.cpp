// The unattended mode: the text page of "advertis.txt" and bursts of
// shaded patterns, each for a window of about five minutes.
#include "vort/vort.h"

namespace vort {

namespace {

constexpr int16_t kWindowMinutes = 5;
constexpr int16_t kLastFullWindowStart = 54;

[[noreturn]] void EndUnattended(Vort& v) {
  v.kit.KitSetVideoMode(v.SavedVideoMode);
  ClearScreen(v);
  v.m.Exit(0);
}

// Microseconds until the minute of the clock changes.
int64_t UntilNextMinute(pc::Machine& m) {
  const pc::TimeOfDay t = m.Time();
  return (60 - t.second) * int64_t{1'000'000} - t.hundredths * int64_t{10'000};
}

}  // namespace

bool MinuteWindow(Vort& v) {
  const auto minute = static_cast<int16_t>(v.m.Time().minute);
  if (!v.window_running) {
    v.start_minute = minute;
    v.end_minute =
        minute > kLastFullWindowStart ? int16_t{0} : static_cast<int16_t>(minute + kWindowMinutes);
    v.window_running = true;
  }
  if (minute == v.end_minute) {
    v.window_running = false;
    return true;
  }
  pc::Key key;
  if (v.m.TakeKey(&key)) {
    EndUnattended(v);
  }
  return false;
}

void UnattendedMode(Vort& v) {
  for (;;) {
    // Text phase.
    v.kit.KitSetVideoMode(v.SavedVideoMode);
    ClearScreen(v);
    v.ShadedLines = true;
    {
      TextFile page(v, "advertis.txt", "UnattendedMode");
      do {
        WriteLn(v, page.ReadLn());
      } while (!page.Eof());
    }
    v.m.SetCursorShape(0x20, 0);
    // Wait for the minute to change, or a key, rather than poll flat out;
    // a key still ends the program at once.
    while (!MinuteWindow(v)) {
      v.m.IdleUntil(v.m.Now() + UntilNextMinute(v.m));
    }
    v.kit.KitSetVideoMode(v.SavedVideoMode);

    // Graphics phase.
    if (v.last < '0' || v.last > '5') {
      v.m.Exit(0);
    }
    SetModeNumber(v, v.last - '0');
    pc::Key key;
    while (!MinuteWindow(v)) {
      DrawPattern(v);
      if (v.m.TakeKey(&key)) {
        EndUnattended(v);
      }
    }
  }
}

}  // namespace vort
