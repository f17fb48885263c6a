// The pace of a picture: a display's frame, and the VGA's blink rates (the
// cursor every 8 frames of 60, blinking text every 16), so that every
// display blinks alike.
#pragma once

#include <cstdint>

namespace screen {

inline constexpr int64_t kFrameUs = 16667;  // 60 frames a second
inline constexpr int64_t kCursorBlinkUs = 8 * kFrameUs;
inline constexpr int64_t kTextBlinkUs = 16 * kFrameUs;

// The blink phases at `now_us`: true while the cursor (blinking text) shows.
inline bool CursorPhaseOn(int64_t now_us) {
  return (now_us / kCursorBlinkUs) % 2 == 0;
}
inline bool TextPhaseOn(int64_t now_us) {
  return (now_us / kTextBlinkUs) % 2 == 0;
}
// When the next phase of either begins (text changes on cursor changes).
inline int64_t NextBlinkUs(int64_t now_us) {
  return now_us + kCursorBlinkUs - now_us % kCursorBlinkUs;
}

}  // namespace screen
