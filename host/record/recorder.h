// Recording the emulated screen as an animation: a GIF of palette frames
// (looping) or a lossless animated WebP, 30 frames per second of the
// machine's clock, a frame only when the picture changed, and the last
// frame held until the recording stops.
//
// Two ways to use it:
//   - VORTELLE_RECORD: the launcher wraps the display's host in a
//     RecordingHost, which records the whole run, headless included.
//   - A key in the window: the window keeps a Recorder, calls Start and
//     Stop when the key is pressed, Service at each of its own service
//     points, and lets no wait outlast NextFrameTime().
//
//   host::Recorder recorder(settings.font_path);
//   std::string error;
//   if (!recorder.Start("/home/me/Pictures/Vortelle/vort.gif", &error)) { ...error... }
//   ... recorder.Service(machine, now_us) at every service point ...
//   recorder.Flush(machine, now_us);  // the screen as it is at the stop
//   recorder.Stop(&error);
//
// A recording that cannot be written stops by itself with one line on
// standard error; the program goes on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "screen/geometry.h"
#include "screen/indexed.h"
#include "screen/render.h"

namespace host {

// The recorder's frames and the part of one that changed.
using screen::IndexedFrame;
using screen::Rect;

// The file formats behind the recorder. Frames arrive in time order with
// the centisecond at which each starts; Finish gets the centisecond at
// which the last one ends.
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // `changed` is the part of `frame` that differs from the previous frame
  // (the whole frame for the first one, a new size or a new palette).
  virtual bool Add(const IndexedFrame& frame, const Rect& changed, bool palette_changed,
                   int64_t start_cs, std::string* error) = 0;
  virtual bool Finish(int64_t end_cs, std::string* error) = 0;
};

enum class RecordFormat : uint8_t { None, Gif, Webp };
// By the file name's extension, in any case: ".gif" or ".webp".
RecordFormat RecordFormatOf(std::string_view path);

std::unique_ptr<FrameWriter> OpenGifWriter(const std::string& path, std::string* error);
std::unique_ptr<FrameWriter> OpenWebpWriter(const std::string& path, std::string* error);

class Recorder {
 public:
  static constexpr int kFramesPerSecond = 30;

  // `font_path` is the 8 x 16 font for text screens (Settings::font_path).
  explicit Recorder(std::string font_path);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Opens `path` (.gif or .webp) and records from the next Service call on,
  // whose time is the recording's time 0 unless `origin_us` names another
  // (0: the machine's power-on). False with *error set when the name or the
  // file will not do; a recording already running is stopped first.
  bool Start(const std::string& path, std::string* error,
             std::optional<int64_t> origin_us = std::nullopt);
  // Ends the recording: the last frame is held until the latest time
  // Service was given (call Flush first to take the screen as it is now,
  // whether or not a frame is due). False with *error set when the file could not be
  // completed (a recording that failed earlier has already said so).
  bool Stop(std::string* error = nullptr);
  bool Recording() const { return writer_ != nullptr; }
  const std::string& Path() const { return path_; }

  // At a service point of the machine's clock (microseconds since
  // power-on): takes a frame when one is due and the screen changed.
  void Service(pc::Machine& machine, int64_t now_us);
  // Takes the screen as it is at `now_us` if it changed since the last
  // frame, even when no frame is due yet (then in the next frame's place).
  void Flush(pc::Machine& machine, int64_t now_us);
  // When the next frame is due (max when not recording).
  int64_t NextFrameTime() const;
  // Frames written so far in this recording.
  uint64_t Frames() const { return frames_; }

 private:
  bool Changed(pc::Machine& machine);
  void Capture(pc::Machine& machine, int64_t slot);
  void Fail(const std::string& why);

  std::string font_path_;
  std::unique_ptr<screen::Font> font_;
  bool font_failed_ = false;
  std::string path_;
  std::unique_ptr<FrameWriter> writer_;
  bool started_ = false;     // the first frame has been taken
  std::optional<int64_t> origin_given_;
  uint64_t writes_seen_ = 0; // Machine::ScreenWrites at the last look
  int64_t origin_us_ = 0;    // machine time of frame slot 0
  int64_t next_slot_ = 0;    // the next slot a frame may be taken in
  int64_t last_us_ = 0;      // the latest service time
  uint64_t frames_ = 0;

  // The screen as last recorded, to tell whether it changed.
  std::string mode_name_;
  std::vector<uint8_t> raw_;      // graphics pixels, or text cursor and cells
  std::vector<uint8_t> scratch_;
  std::vector<uint32_t> shown_;   // shown colours of the pixel values
  IndexedFrame frame_;
  screen::Frame rendered_;
};

// A host that records the run into `path` while `inner` shows it.
class RecordingHost : public pc::Host {
 public:
  // The recording starts at once; when it cannot, one line goes to
  // standard error and the run goes on unrecorded.
  RecordingHost(std::unique_ptr<pc::Host> inner, const std::string& path,
                std::string font_path);
  Recorder& recorder() { return recorder_; }

  bool UsesVirtualTime() const override { return inner_->UsesVirtualTime(); }
  int64_t RealTimeUs() override { return inner_->RealTimeUs(); }
  uint32_t LocalHundredthsSinceMidnight() override {
    return inner_->LocalHundredthsSinceMidnight();
  }
  void Service(pc::Machine& machine, int64_t now_us) override;
  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override;
  int64_t NextEventTime() const override;
  void Tone(pc::Machine& machine, int hz, int64_t duration_us) override {
    inner_->Tone(machine, hz, duration_us);
  }
  void Shutdown(pc::Machine& machine) override;
  Stop Stopped() const override { return inner_->Stopped(); }

 private:
  std::unique_ptr<pc::Host> inner_;
  Recorder recorder_;
};

}  // namespace host
