// Recording the emulated screen as an animation: a GIF of palette frames
// (looping) or a lossless animated WebP, 30 frames per second of the
// machine's clock, a frame only when the picture changed, and the last
// frame held until the recording stops.
//
// A recording has one picture size for the whole run (VORTELLE_RECORD_SIZE,
// 640 x 480 unless set), and every mode is fitted into it as the window
// fits it: the same letterbox for VORTELLE_ASPECT and, for WebP, the same
// scaling filter. A GIF keeps the screen's exact colours, so it scales by
// repeating pixels (which is what sharp scaling does at a whole multiple).
//
// Two ways to use it:
//   - VORTELLE_RECORD: the launcher wraps the display's host in a
//     RecordingHost, which records the whole run, headless included.
//   - A key in the window: the window keeps a Recorder, calls Start and
//     Stop when the key is pressed, Service at each of its own service
//     points, and lets no wait outlast NextFrameTime().
//
//   host::Recorder recorder(settings);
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
#include "pc/settings.h"
#include "screen/geometry.h"
#include "screen/indexed.h"
#include "screen/render.h"
#include "screen/scale.h"

namespace host {

// The recorder's frames and the part of one that changed.
using screen::IndexedFrame;
using screen::Rect;

// The recording's picture as a writer is given it: the pixels now and as
// the previous frame left them, both of the recording's size. Indexed
// writers (GIF) read `index` and `palette`, the others (WebP) `rgb`.
struct Canvas {
  screen::Size size;
  std::vector<uint8_t> index, index_before;
  std::vector<uint32_t> palette;
  std::vector<uint32_t> rgb, rgb_before;  // 0x00RRGGBB
};

// The file formats behind the recorder. Frames arrive in time order with
// the centisecond at which each starts; Finish gets the centisecond at
// which the last one ends.
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // Whether the writer wants palette indexes rather than colours.
  virtual bool Indexed() const = 0;
  // `changed` holds every pixel that differs from the previous frame; it
  // is the whole picture for the first frame and whenever `new_palette`
  // says the indexes no longer mean the colours they meant.
  virtual bool Add(const Canvas& canvas, const screen::Rect& changed, bool new_palette,
                   int64_t start_cs, std::string* error) = 0;
  virtual bool Finish(int64_t end_cs, std::string* error) = 0;
};

enum class RecordFormat : uint8_t { None, Gif, Webp };
// By the file name's extension, in any case: ".gif" or ".webp".
RecordFormat RecordFormatOf(std::string_view path);

std::unique_ptr<FrameWriter> OpenGifWriter(const std::string& path, screen::Size size,
                                           std::string* error);
std::unique_ptr<FrameWriter> OpenWebpWriter(const std::string& path, screen::Size size,
                                            std::string* error);

class Recorder {
 public:
  static constexpr int kFramesPerSecond = 30;

  // Takes the font for text screens, the recording's size, the aspect and
  // the scaling filter from `settings`.
  explicit Recorder(const pc::Settings& settings);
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
  // whether or not a frame is due). False with *error set when the file
  // could not be completed (a recording that failed earlier has already
  // said so).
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
  // Frames written so far in this recording, and how long it has lasted
  // so far on the machine's clock.
  uint64_t Frames() const { return frames_; }
  int64_t ElapsedUs() const { return started_ ? last_us_ - origin_us_ : 0; }

 private:
  // Takes a frame in `slot` if the screen shows anything new; whether it did.
  bool Look(pc::Machine& machine, int64_t slot);
  bool Render(pc::Machine& machine);
  bool Take(pc::Machine& machine, const std::optional<screen::Rect>& changed, int64_t slot);
  // Brings the canvas up to frame_; `mode_changed` is the part of the
  // screen that changed, or nullopt to draw everything. The canvas
  // rectangle that changed, empty when none did.
  screen::Rect Draw(const std::optional<screen::Rect>& mode_changed, bool* new_palette);
  void Fail(const std::string& why);

  std::string font_path_;
  screen::Size size_;
  pc::Aspect aspect_;
  pc::ScaleFilter filter_;
  std::unique_ptr<screen::Font> font_;
  bool font_failed_ = false;
  std::string path_;
  std::unique_ptr<FrameWriter> writer_;
  bool started_ = false;  // the first frame has been taken
  std::optional<int64_t> origin_given_;
  uint64_t writes_seen_ = 0;  // Machine::ScreenWrites at the last look
  int64_t origin_us_ = 0;     // machine time of frame slot 0
  int64_t next_slot_ = 0;     // the next slot a frame may be taken in
  int64_t last_us_ = 0;       // the latest service time
  uint64_t frames_ = 0;

  // The screen as last recorded, to tell whether it changed.
  std::string mode_name_;
  std::vector<uint8_t> raw_;  // text cursor and cells
  std::vector<uint8_t> scratch_;
  std::vector<uint32_t> shown_;  // shown colours of the pixel values
  IndexedFrame frame_;           // the screen of the last frame
  IndexedFrame next_;
  bool text_ = false;  // frame_ is a text screen, drawn in rendered_
  screen::Frame rendered_;
  screen::Frame colours_;  // frame_ in colours, for colour writers

  // The screen fitted into the recording's picture.
  Canvas canvas_;
  screen::Rect area_;
  screen::Scaler scaler_;
};

// A host that records the run into `path` while `inner` shows it.
class RecordingHost : public pc::Host {
 public:
  // The recording starts at once; when it cannot, one line goes to
  // standard error and the run goes on unrecorded.
  RecordingHost(std::unique_ptr<pc::Host> inner, const std::string& path,
                const pc::Settings& settings);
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
