// The PC speaker's tones through SDL's audio: a square wave of the pitch
// asked for, queued as the program sounds it. The audio device opens at
// the first tone; a machine without sound plays nothing and says nothing.
#pragma once

#include <cstdint>

namespace host {

class ToneOutput {
 public:
  ToneOutput() = default;
  ~ToneOutput() { Close(); }
  ToneOutput(const ToneOutput&) = delete;
  ToneOutput& operator=(const ToneOutput&) = delete;

  // Queues `duration_us` of a tone of `hz` (at most a minute at once).
  void Play(int hz, int64_t duration_us);
  // Closes the device and SDL's audio (before SDL itself is quit).
  void Close();

 private:
  bool Open();

  uint32_t device_ = 0;  // SDL_AudioDeviceID
  bool initialised_ = false;
  bool failed_ = false;
  double phase_ = 0;  // samples into the wave's period where the last tone ended
};

}  // namespace host
