// Taking frames from the machine: at most one per 1/30 s of its clock,
// none when nothing on the screen changed, each passed to the file writer
// with the rectangle that changed.
#include "host/record/recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "pc/plain_text.h"

namespace host {
namespace {

constexpr int64_t kUsPerSecond = 1000000;
constexpr uint8_t kMonoEgaMode = 0x0F;

// Centiseconds since the recording's origin at which frame slot `slot`
// starts, rounded so that the delays add up to the exact times (3, 4, 3...).
int64_t SlotCentiseconds(int64_t slot) {
  return (slot * 10 + 1) / 3;
}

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

// Brings `kept` (`width` pixel values) up to `now`, and the colours of the
// pixels that changed with it.
void FollowColours(uint8_t* kept, const uint8_t* now, int width,
                   const std::array<uint32_t, 256>& lookup, uint32_t* colours) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    uint64_t a0 = 0;
    uint64_t a1 = 0;
    uint64_t b0 = 0;
    uint64_t b1 = 0;
    std::memcpy(&a0, kept + x, 8);
    std::memcpy(&a1, kept + x + 8, 8);
    std::memcpy(&b0, now + x, 8);
    std::memcpy(&b1, now + x + 8, 8);
    if (((a0 ^ b0) | (a1 ^ b1)) == 0) {
      continue;
    }
    for (int k = x; k < x + 16; ++k) {
      colours[k] = lookup[now[k]];
    }
    std::memcpy(kept + x, now + x, 16);
  }
  for (; x < width; ++x) {
    colours[x] = lookup[now[x]];
    kept[x] = now[x];
  }
}

bool Empty(const screen::Rect& r) {
  return r.width <= 0 || r.height <= 0;
}

// The smallest rectangle holding every pixel of `within` where `a` and `b`
// (pictures `width` pixels wide) differ.
template <typename Pixel>
screen::Rect Difference(const Pixel* a, const Pixel* b, int width, const screen::Rect& within) {
  int top = -1;
  int bottom = -1;
  int left = within.x + within.width;
  int right = within.x - 1;
  const auto count = static_cast<size_t>(within.width);
  for (int y = within.y; y < within.y + within.height; ++y) {
    const size_t at =
        static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(within.x);
    const Pixel* ra = a + at - within.x;
    const Pixel* rb = b + at - within.x;
    if (std::memcmp(ra + within.x, rb + within.x, count * sizeof(Pixel)) == 0) {
      continue;
    }
    if (top < 0) {
      top = y;
    }
    bottom = y;
    // From each end towards the change, a machine word at a time.
    constexpr int kStep = static_cast<int>(sizeof(uint64_t) / sizeof(Pixel));
    const auto same = [&](int from) {
      uint64_t wa = 0;
      uint64_t wb = 0;
      std::memcpy(&wa, ra + from, sizeof wa);
      std::memcpy(&wb, rb + from, sizeof wb);
      return wa == wb;
    };
    // Only a row that differs outside the columns found so far moves them.
    const auto differs = [&](int from, int to) {
      return from < to &&
             std::memcmp(ra + from, rb + from, static_cast<size_t>(to - from) * sizeof(Pixel)) != 0;
    };
    if (differs(within.x, left)) {
      int x = within.x;
      while (x + kStep <= left && same(x)) {
        x += kStep;
      }
      while (x < left && ra[x] == rb[x]) {
        ++x;
      }
      left = x;
    }
    if (differs(right + 1, within.x + within.width)) {
      int r = within.x + within.width - 1;
      while (r - kStep >= right && same(r - kStep + 1)) {
        r -= kStep;
      }
      while (r > right && ra[r] == rb[r]) {
        --r;
      }
      right = r;
    }
  }
  if (top < 0) {
    return {};
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

template <typename Pixel>
void CopyRect(const std::vector<Pixel>& from, std::vector<Pixel>* to, int width,
              const screen::Rect& r) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    const size_t at =
        static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(r.x);
    std::memcpy(to->data() + at, from.data() + at, static_cast<size_t>(r.width) * sizeof(Pixel));
  }
}

// The index of black in `palette`, added when it has room, else the
// darkest colour it has: the bars beside a picture of another shape.
uint8_t BlackIn(std::vector<uint32_t>* palette) {
  size_t darkest = 0;
  int least = 1 << 30;
  for (size_t i = 0; i < palette->size(); ++i) {
    const uint32_t c = (*palette)[i];
    const int sum = static_cast<int>((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF));
    if (sum < least) {
      least = sum;
      darkest = i;
    }
  }
  if (least > 0 && palette->size() < 256) {
    palette->push_back(0);
    return static_cast<uint8_t>(palette->size() - 1);
  }
  return static_cast<uint8_t>(darkest);
}

}  // namespace

RecordFormat RecordFormatOf(std::string_view path) {
  if (!pc::IsRecordingName(path)) {
    return RecordFormat::None;
  }
  return path.back() == 'f' || path.back() == 'F' ? RecordFormat::Gif : RecordFormat::Webp;
}

Recorder::Recorder(const pc::Settings& settings)
    : font_path_(settings.font_path),
      size_{settings.record_width, settings.record_height},
      aspect_(settings.aspect),
      filter_(settings.scale) {}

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
      writer = OpenGifWriter(path, size_, error);
      break;
    case RecordFormat::Webp:
      writer = OpenWebpWriter(path, size_, error);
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
  const size_t count = static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height);
  canvas_ = Canvas{};
  canvas_.size = size_;
  if (writer_->Indexed()) {
    canvas_.index.assign(count, 0);
    canvas_.index_before.assign(count, 0);
  } else {
    canvas_.rgb.assign(count, 0);
    canvas_.rgb_before.assign(count, 0);
  }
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
  Look(machine, slot);
}

void Recorder::Flush(pc::Machine& machine, int64_t now_us) {
  Service(machine, now_us);
  if (!writer_ || !started_ || machine.ScreenWrites() == writes_seen_) {
    return;
  }
  writes_seen_ = machine.ScreenWrites();
  // This slot already has its frame: a new one takes the next, and the
  // recording lasts at least until that one has been seen.
  if (Look(machine, next_slot_)) {
    last_us_ = std::max(last_us_, origin_us_ + (next_slot_ + 1) * kUsPerSecond / kFramesPerSecond);
    ++next_slot_;
  }
}

bool Recorder::Look(pc::Machine& machine, int64_t slot) {
  const pc::ModeInfo& mode = machine.Mode();
  bool full = frames_ == 0 || mode.name != mode_name_;
  mode_name_ = mode.name;
  const bool graphics = mode.kind == pc::ModeKind::Graphics;
  const int colours = graphics ? PaletteSize(mode) : 16;
  if (static_cast<int>(shown_.size()) != colours) {
    shown_.assign(static_cast<size_t>(colours), 0);
    full = true;
  }
  for (int i = 0; i < colours; ++i) {
    const uint32_t rgb = Pack(machine.ShownColour(static_cast<uint8_t>(i)));
    full = full || rgb != shown_[static_cast<size_t>(i)];
    shown_[static_cast<size_t>(i)] = rgb;
  }
  std::optional<screen::Rect> changed;  // none: the whole screen
  if (graphics) {
    // Compared with the last frame where they are, not copied first.
    const uint8_t* pixels = machine.Pixels();
    if (pixels == nullptr) {
      return false;
    }
    const size_t count = static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height);
    full = full || frame_.width != mode.width || frame_.height != mode.height || text_;
    if (full) {
      frame_.width = mode.width;
      frame_.height = mode.height;
      frame_.pixels.assign(pixels, pixels + count);
    } else {
      changed =
          Difference(frame_.pixels.data(), pixels, mode.width, {0, 0, mode.width, mode.height});
      if (Empty(*changed)) {
        return false;
      }
      // A colour writer's screen in colours follows, where the pixels changed.
      std::array<uint32_t, 256> lookup{};
      const bool in_colours = !writer_->Indexed();
      if (in_colours) {
        std::copy_n(shown_.begin(), std::min<size_t>(shown_.size(), 256), lookup.begin());
      }
      for (int y = changed->y; y < changed->y + changed->height; ++y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(mode.width) +
                          static_cast<size_t>(changed->x);
        uint8_t* kept = frame_.pixels.data() + at;
        if (in_colours) {
          FollowColours(kept, pixels + at, changed->width, lookup, colours_.pixels.data() + at);
        } else {
          std::memcpy(kept, pixels + at, static_cast<size_t>(changed->width));
        }
      }
    }
    text_ = false;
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
    if (!full && text_ && scratch_ == raw_) {
      return false;
    }
    raw_.swap(scratch_);
    if (!Render(machine)) {
      return false;
    }
    full = full || !text_ || next_.width != frame_.width || next_.height != frame_.height;
    if (!full) {
      changed = Difference(frame_.pixels.data(), next_.pixels.data(), next_.width,
                           {0, 0, next_.width, next_.height});
      if (Empty(*changed)) {
        return false;  // cells or cursor moved, the picture did not
      }
    }
    std::swap(frame_, next_);
    text_ = true;
  }
  frame_.palette = shown_;
  return Take(machine, changed, slot);
}

// Draws the text screen into next_, as palette indexes.
bool Recorder::Render(pc::Machine& machine) {
  if (!font_ && !font_failed_) {
    auto font = std::make_unique<screen::Font>();
    std::string why;
    if (screen::Font::Load(font_path_, font.get(), &why)) {
      font_ = std::move(font);
    } else {
      font_failed_ = true;
      Fail("cannot load the font for the text screen: " + why);
      return false;
    }
  }
  if (!font_) {
    Fail("no font for the text screen");
    return false;
  }
  screen::RenderFrame(machine, *font_, true, &rendered_);
  next_.width = rendered_.width;
  next_.height = rendered_.height;
  next_.pixels.resize(rendered_.pixels.size());
  // Every pixel is one of the 16 colours; the last one found is tried first.
  uint8_t last = 0;
  for (size_t i = 0; i < rendered_.pixels.size(); ++i) {
    const uint32_t rgb = rendered_.pixels[i];
    if (shown_[last] != rgb) {
      for (uint8_t c = 0; c < 16; ++c) {
        if (shown_[c] == rgb) {
          last = c;
          break;
        }
      }
    }
    next_.pixels[i] = last;
  }
  return true;
}

bool Recorder::Take(pc::Machine& machine, const std::optional<screen::Rect>& changed,
                    int64_t slot) {
  const bool first = frames_ == 0;
  bool new_palette = false;
  const screen::Rect out = Draw(changed, &new_palette);
  if (Empty(out)) {
    return false;  // a change too small to show at the recording's size
  }
  std::string why;
  if (!writer_->Add(canvas_, out, first || new_palette, SlotCentiseconds(slot), &why)) {
    Fail(why);
    return false;
  }
  if (writer_->Indexed()) {
    CopyRect(canvas_.index, &canvas_.index_before, size_.width, out);
  } else {
    CopyRect(canvas_.rgb, &canvas_.rgb_before, size_.width, out);
  }
  machine.Log("frame " + std::to_string(frames_));
  ++frames_;
  return true;
}

screen::Rect Recorder::Draw(const std::optional<screen::Rect>& mode_changed, bool* new_palette) {
  const screen::Size mode{frame_.width, frame_.height};
  const screen::Rect whole{0, 0, size_.width, size_.height};
  const bool indexed = writer_->Indexed();
  if (!mode_changed) {
    area_ = screen::Letterbox(mode, aspect_, size_);
    // Palette indexes cannot be blended: nearest, which at a whole
    // multiple is what sharp scaling draws.
    scaler_.Configure(mode, {area_.width, area_.height},
                      indexed ? pc::ScaleFilter::Nearest : filter_);
  }
  const screen::Rect source = mode_changed.value_or(screen::Rect{0, 0, mode.width, mode.height});
  screen::Rect out = scaler_.OutputOf(source);
  out.x += area_.x;
  out.y += area_.y;
  const auto pitch = static_cast<ptrdiff_t>(size_.width);
  const ptrdiff_t origin = area_.y * pitch + area_.x;
  if (indexed) {
    if (!mode_changed) {
      std::vector<uint32_t> palette = frame_.palette;
      const uint8_t bars = area_ == whole ? 0 : BlackIn(&palette);
      *new_palette = palette != canvas_.palette;
      canvas_.palette = std::move(palette);
      std::fill(canvas_.index.begin(), canvas_.index.end(), bars);
      out = whole;
    }
    scaler_.DrawIndexed(frame_.pixels.data(), frame_.width,
                        {out.x - area_.x, out.y - area_.y, out.width, out.height},
                        canvas_.index.data() + origin, size_.width);
    if (*new_palette || frames_ == 0) {
      return whole;  // the colours outside any rectangle changed too
    }
    if (mode_changed && area_.width >= mode.width && area_.height >= mode.height) {
      return out;  // every pixel repeated: the changed ones' copies bound the change
    }
    return Difference(canvas_.index.data(), canvas_.index_before.data(), size_.width, out);
  }
  // Colours: the screen as drawn, through the scaler the window uses. A
  // change within a mode has already brought colours_ up to date (Look).
  const screen::Frame* colours = text_ ? &rendered_ : &colours_;
  if (!text_ && !mode_changed) {
    std::array<uint32_t, 256> lookup{};
    std::copy_n(frame_.palette.begin(), std::min<size_t>(frame_.palette.size(), 256),
                lookup.begin());
    colours_.width = mode.width;
    colours_.height = mode.height;
    colours_.pixels.resize(frame_.pixels.size());
    for (int y = source.y; y < source.y + source.height; ++y) {
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(mode.width) + static_cast<size_t>(source.x);
      const uint8_t* from = frame_.pixels.data() + at;
      uint32_t* to = colours_.pixels.data() + at;
      for (int x = 0; x < source.width; ++x) {
        to[x] = lookup[from[x]];
      }
    }
  }
  if (!mode_changed) {
    std::fill(canvas_.rgb.begin(), canvas_.rgb.end(), 0);
    out = whole;
  }
  scaler_.Draw(*colours, {out.x - area_.x, out.y - area_.y, out.width, out.height},
               canvas_.rgb.data() + origin, size_.width);
  if (frames_ == 0) {
    return whole;
  }
  return Difference(canvas_.rgb.data(), canvas_.rgb_before.data(), size_.width, out);
}

void Recorder::Fail(const std::string& why) {
  pc::Warn(std::string("recording ") + path_ + " stopped: " + why);
  writer_.reset();
}

RecordingHost::RecordingHost(std::unique_ptr<pc::Host> inner, const std::string& path,
                             const pc::Settings& settings)
    : inner_(std::move(inner)), recorder_(settings) {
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
