// Taking frames from the machine: at most one per 1/30 s of its clock,
// none when nothing on the screen changed, each passed to the file writer
// with the rectangle that changed.
#include "host/record/recorder.h"
#include "pc/plain_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace host {
namespace {

constexpr int64_t kUsPerSecond = 1000000;
constexpr uint8_t kMonoEgaMode = 0x0F;

// Centiseconds since the recording's origin at which frame slot `slot`
// starts, rounded so that the delays add up to the exact times (3, 4, 3...).
int64_t SlotCentiseconds(int64_t slot) { return (slot * 10 + 1) / 3; }

// How many palette entries the pixel values of a graphics mode need.
int PaletteSize(const pc::ModeInfo& mode) {
  if (mode.colours > 16) {
    return 256;
  }
  if (mode.bios_mode == kMonoEgaMode) {
    return 8;  // values are planes 0 and 2: 0, 1, 4, 5
  }
  int size = 2;
  while (size < mode.colours) {
    size *= 2;
  }
  return size;
}

uint32_t Pack(const std::array<uint8_t, 3>& rgb) {
  return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

// The smallest rectangle holding every pixel where `a` and `b` differ
// (same size).
Rect Difference(const IndexedFrame& a, const IndexedFrame& b) {
  int top = -1;
  int bottom = -1;
  int left = a.width;
  int right = -1;
  const size_t width = static_cast<size_t>(a.width);
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* ra = a.pixels.data() + y * width;
    const uint8_t* rb = b.pixels.data() + y * width;
    if (std::memcmp(ra, rb, width) == 0) {
      continue;
    }
    if (top < 0) {
      top = y;
    }
    bottom = y;
    int x = 0;
    while (x < left && ra[x] == rb[x]) {
      ++x;
    }
    left = std::min(left, x);
    int r = a.width - 1;
    while (r > right && ra[r] == rb[r]) {
      --r;
    }
    right = std::max(right, r);
  }
  if (top < 0) {
    return Rect{};
  }
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

RecordFormat RecordFormatOf(std::string_view path) {
  if (!pc::IsRecordingName(path)) {
    return RecordFormat::None;
  }
  return path.back() == 'f' || path.back() == 'F' ? RecordFormat::Gif : RecordFormat::Webp;
}

Recorder::Recorder(std::string font_path) : font_path_(std::move(font_path)) {}

Recorder::~Recorder() {
  if (Recording()) {
    std::string error;
    if (!Stop(&error)) {
      pc::Warn(std::string("recording: ") + error);
    }
  }
}

bool Recorder::Start(const std::string& path, std::string* error,
                     std::optional<int64_t> origin_us) {
  if (Recording()) {
    std::string why;
    if (!Stop(&why)) {
      pc::Warn(std::string("recording: ") + why);
    }
  }
  std::unique_ptr<FrameWriter> writer;
  switch (RecordFormatOf(path)) {
    case RecordFormat::Gif:
      writer = OpenGifWriter(path, error);
      break;
    case RecordFormat::Webp:
      writer = OpenWebpWriter(path, error);
      break;
    case RecordFormat::None:
      *error = path + ": a recording is a .gif or a .webp file";
      return false;
  }
  if (!writer) {
    return false;
  }
  writer_ = std::move(writer);
  path_ = path;
  started_ = false;
  origin_given_ = origin_us;
  next_slot_ = 0;
  frames_ = 0;
  frame_ = IndexedFrame{};
  mode_name_.clear();
  raw_.clear();
  return true;
}

bool Recorder::Stop(std::string* error) {
  if (!writer_) {
    return true;
  }
  std::string why;
  bool ok = true;
  if (started_ && frames_ > 0) {
    const int64_t end_cs = (std::max(last_us_ - origin_us_, int64_t{0}) + 5000) / 10000;
    ok = writer_->Finish(end_cs, &why);
  } else {
    ok = writer_->Finish(0, &why);
  }
  writer_.reset();
  if (!ok && error != nullptr) {
    *error = why;
  }
  return ok;
}

int64_t Recorder::NextFrameTime() const {
  if (!writer_) {
    return std::numeric_limits<int64_t>::max();
  }
  if (!started_) {
    return origin_given_.value_or(0);
  }
  return origin_us_ + (next_slot_ * kUsPerSecond + kFramesPerSecond - 1) / kFramesPerSecond;
}

void Recorder::Service(pc::Machine& machine, int64_t now_us) {
  if (!writer_) {
    return;
  }
  if (!started_) {
    if (now_us < origin_given_.value_or(now_us)) {
      return;
    }
    started_ = true;
    origin_us_ = origin_given_.value_or(now_us);
    writes_seen_ = machine.ScreenWrites() - 1;  // the first frame is always taken
  }
  last_us_ = std::max(last_us_, now_us);
  if (now_us < NextFrameTime()) {
    return;
  }
  const int64_t slot = (now_us - origin_us_) * kFramesPerSecond / kUsPerSecond;
  next_slot_ = slot + 1;
  const uint64_t writes = machine.ScreenWrites();
  if (writes == writes_seen_) {
    return;
  }
  writes_seen_ = writes;
  if (Changed(machine)) {
    Capture(machine, slot);
  }
}

void Recorder::Flush(pc::Machine& machine, int64_t now_us) {
  Service(machine, now_us);
  if (!writer_ || !started_ || machine.ScreenWrites() == writes_seen_) {
    return;
  }
  writes_seen_ = machine.ScreenWrites();
  if (Changed(machine)) {
    // This slot already has its frame: the new one takes the next, and the
    // recording lasts at least until that one has been seen.
    Capture(machine, next_slot_);
    last_us_ = std::max(last_us_, origin_us_ + (next_slot_ + 1) * kUsPerSecond / kFramesPerSecond);
    ++next_slot_;
  }
}

// Compares what the screen is made of (pixel values or cells, cursor,
// shown colours) with the last frame's, without drawing it.
bool Recorder::Changed(pc::Machine& machine) {
  const pc::ModeInfo& mode = machine.Mode();
  bool changed = mode.name != mode_name_;
  const int colours = mode.kind == pc::ModeKind::Graphics ? PaletteSize(mode) : 16;
  if (static_cast<int>(shown_.size()) != colours) {
    shown_.assign(static_cast<size_t>(colours), 0);
    changed = true;
  }
  for (int i = 0; i < colours; ++i) {
    const uint32_t rgb = Pack(machine.ShownColour(static_cast<uint8_t>(i)));
    changed = changed || rgb != shown_[static_cast<size_t>(i)];
    shown_[static_cast<size_t>(i)] = rgb;
  }
  if (mode.kind == pc::ModeKind::Graphics) {
    const size_t count = static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height);
    const uint8_t* pixels = machine.Pixels();
    if (raw_.size() != count || std::memcmp(raw_.data(), pixels, count) != 0) {
      raw_.assign(pixels, pixels + count);
      changed = true;
    }
  } else {
    scratch_.clear();
    const pc::CursorState cursor = machine.Cursor();
    scratch_.insert(scratch_.end(), {cursor.row, cursor.column, cursor.start, cursor.end});
    for (int row = 0; row < machine.TextRows(); ++row) {
      for (int column = 0; column < machine.TextColumns(); ++column) {
        const pc::TextCell cell = machine.Cell(row, column);
        scratch_.push_back(cell.ch);
        scratch_.push_back(cell.attr);
      }
    }
    if (scratch_ != raw_) {
      raw_.swap(scratch_);
      changed = true;
    }
  }
  mode_name_ = mode.name;
  return changed;
}

void Recorder::Capture(pc::Machine& machine, int64_t slot) {
  IndexedFrame next;
  next.palette = shown_;
  const pc::ModeInfo& mode = machine.Mode();
  if (mode.kind == pc::ModeKind::Graphics) {
    next.width = mode.width;
    next.height = mode.height;
    next.pixels = raw_;  // the kits keep values within the mode's colours
  } else {
    if (!font_ && !font_failed_) {
      auto font = std::make_unique<screen::Font>();
      std::string why;
      if (screen::Font::Load(font_path_, font.get(), &why)) {
        font_ = std::move(font);
      } else {
        font_failed_ = true;
        Fail("cannot load the font for the text screen: " + why);
        return;
      }
    }
    if (!font_) {
      Fail("no font for the text screen");
      return;
    }
    screen::RenderFrame(machine, *font_, true, &rendered_);
    next.width = rendered_.width;
    next.height = rendered_.height;
    next.pixels.resize(rendered_.pixels.size());
    // Every pixel is one of the 16 colours; the last one found is tried first.
    uint8_t last = 0;
    for (size_t i = 0; i < rendered_.pixels.size(); ++i) {
      const uint32_t rgb = rendered_.pixels[i];
      if (next.palette[last] != rgb) {
        for (uint8_t c = 0; c < 16; ++c) {
          if (next.palette[c] == rgb) {
            last = c;
            break;
          }
        }
      }
      next.pixels[i] = last;
    }
  }

  const bool first = frames_ == 0;
  const bool resized = first || next.width != frame_.width || next.height != frame_.height;
  const bool palette_changed = !first && next.palette != frame_.palette;
  Rect changed{0, 0, next.width, next.height};
  if (!resized && !palette_changed) {
    changed = Difference(frame_, next);
    if (changed.empty()) {
      return;  // cells or cursor moved, the picture did not
    }
  }
  std::string why;
  if (!writer_->Add(next, changed, palette_changed, SlotCentiseconds(slot), &why)) {
    Fail(why);
    return;
  }
  frame_ = std::move(next);
  machine.Log("frame " + std::to_string(frames_));
  ++frames_;
}

void Recorder::Fail(const std::string& why) {
  pc::Warn(std::string("recording ") + path_ + " stopped: " + why);
  writer_.reset();
}

RecordingHost::RecordingHost(std::unique_ptr<pc::Host> inner, const std::string& path,
                             std::string font_path)
    : inner_(std::move(inner)), recorder_(std::move(font_path)) {
  std::string error;
  // The whole run, on the machine's own clock from power-on.
  if (!recorder_.Start(path, &error, 0)) {
    pc::Warn(std::string("VORTELLE_RECORD: ") + error + "; the run is not recorded");
  }
}

void RecordingHost::Service(pc::Machine& machine, int64_t now_us) {
  inner_->Service(machine, now_us);
  recorder_.Service(machine, now_us);
}

void RecordingHost::WaitForInput(pc::Machine& machine, int64_t timeout_us) {
  inner_->WaitForInput(machine, timeout_us);
}

int64_t RecordingHost::NextEventTime() const {
  return std::min(inner_->NextEventTime(), recorder_.NextFrameTime());
}

void RecordingHost::Shutdown(pc::Machine& machine) {
  // The screen as the program left it, held to the end.
  recorder_.Flush(machine, machine.Now());
  std::string error;
  if (!recorder_.Stop(&error)) {
    pc::Warn(std::string("VORTELLE_RECORD: ") + error);
  }
  inner_->Shutdown(machine);
}

}  // namespace host
