/*
 * Synthesises square-wave samples and hands them to an SDL audio queue. Play has Open prepare the
 * device on first use, fills a buffer and queues it without waiting for it to sound. Close undoes
 * only the steps of Open that succeeded.
 */
#include "host/window/tone.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace host {
namespace {

constexpr int kAudioRate = 44100;
constexpr int16_t kToneAmplitude = 6000;

}  // namespace

void ToneOutput::Play(int hz, int64_t duration_us) {
  if (hz <= 0 || duration_us <= 0 || !Open()) {
    return;
  }
  // Rounded down: 55000 us gives 2425 samples.
  const int64_t count = duration_us * kAudioRate / 1000000;
  std::vector<int16_t> samples(static_cast<size_t>(std::min<int64_t>(count, kAudioRate * 60)));
  // Half a period in samples, kept fractional so the pitch stays true. At 441 Hz it is 50: samples
  // 0 to 49 are high, 50 to 99 low.
  const double half_period = kAudioRate / (2.0 * hz);
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool high =
        static_cast<int64_t>(std::floor((phase_ + static_cast<double>(i)) / half_period)) % 2 == 0;
    samples[i] = high ? kToneAmplitude : static_cast<int16_t>(-kToneAmplitude);
  }
  // Carrying the phase over avoids a jump between tones: after 130 samples at 441 Hz the next
  // starts 30 samples in.
  phase_ = std::fmod(phase_ + static_cast<double>(samples.size()), 2 * half_period);
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
  // SDL opens devices paused, so queued samples stay silent until this call.
  SDL_PauseAudioDevice(device_, 0);
}

void ToneOutput::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (initialised_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised_ = false;
  }
}

bool ToneOutput::Open() {
  if (device_ != 0) {
    return true;
  }
  // One failure is remembered, so later tones return at once instead of probing again.
  if (failed_) {
    return false;
  }
  // A machine without sound makes the audio libraries complain on
  // standard error; the tone is optional, so they are kept quiet.
  const int saved_stderr = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_stderr >= 0 && null >= 0) {
    dup2(null, STDERR_FILENO);
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  }
  if (saved_stderr >= 0) {
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
  }
  if (null >= 0) {
    close(null);
  }
  if (device_ == 0) {
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace host
