// Lossless animated WebP recordings, written as the frames come: each
// frame is its changed rectangle, coded as a lossless image (vp8l.h) and
// put in the file's own animation frame; the pixels inside it that did not
// change are transparent and blend with the frame before. Only one coded
// frame is held at a time (its length is known when the next one comes),
// so memory stays the same however long the recording runs.
//
// The file: RIFF "WEBP", a VP8X chunk (the picture's size, animated, with
// alpha), ANIM (black background, looping for ever), then one ANMF per
// frame. The RIFF size is brought up to date after every write, so that a
// recording cut short by a crash still reads up to its last frame.
#include <algorithm>
#include <array>
#include <cstring>

#include "host/record/file.h"
#include "host/record/recorder.h"
#include "host/record/vp8l.h"

namespace host {
namespace {

constexpr int64_t kMaxDurationMs = (1 << 24) - 1;  // 24 bits
// A RIFF size is 32 bits; a recording ends before its file would need more.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFEull;
constexpr uint64_t kRoomAtTheEnd = 4096;  // for the frames that hold the last one
constexpr size_t kFlushBytes = 1 << 16;
constexpr size_t kRiffSizeAt = 4;
constexpr uint8_t kAlpha = 0x10;
constexpr uint8_t kAnimation = 0x02;

void Put24(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 0; shift < 24; shift += 8) {
    out->push_back(static_cast<uint8_t>(value >> shift));
  }
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  Put24(out, value);
  out->push_back(static_cast<uint8_t>(value >> 24));
}

void PutTag(std::vector<uint8_t>* out, const char (&tag)[5], uint32_t size) {
  for (int i = 0; i < 4; ++i) {
    out->push_back(static_cast<uint8_t>(tag[i]));
  }
  Put32(out, size);
}

class WebpWriter : public FrameWriter {
 public:
  WebpWriter(std::string path, std::unique_ptr<RecordFile> file, screen::Size size)
      : path_(std::move(path)), file_(std::move(file)), size_(size) {}

  bool Indexed() const override { return false; }

  bool Open(std::string* error) {
    PutTag(&buffer_, "RIFF", 0);
    PutTag(&buffer_, "WEBP", 0);
    buffer_.resize(buffer_.size() - 4);  // a name without a size
    PutTag(&buffer_, "VP8X", 10);
    Put32(&buffer_, kAlpha | kAnimation);
    Put24(&buffer_, static_cast<uint32_t>(size_.width - 1));
    Put24(&buffer_, static_cast<uint32_t>(size_.height - 1));
    PutTag(&buffer_, "ANIM", 6);
    Put32(&buffer_, 0xFF000000u);           // opaque black, as blue, green, red, alpha
    buffer_.insert(buffer_.end(), {0, 0});  // loop for ever
    return Flush(error);
  }

  bool Add(const Canvas& canvas, const screen::Rect& changed, bool new_palette, int64_t start_cs,
           std::string* error) override {
    (void)new_palette;  // colours are compared as colours
    if (done_) {
      *error = "cannot write " + path_ + ": the recording has ended";
      return false;
    }
    if (have_pending_) {
      WritePending(start_cs * 10);
    }
    Code(canvas, changed);
    if (written_ + buffer_.size() + pending_.size() + kRoomAtTheEnd > kMaxFileBytes) {
      // This frame would not fit: the file ends with the one before.
      std::string why;
      if (!Finish(start_cs, &why)) {
        *error = why;
      } else {
        *error = "the recording is as long as a WebP file can hold; " + path_ + " ends here";
      }
      return false;
    }
    pending_start_ms_ = start_cs * 10;
    have_pending_ = true;
    return buffer_.size() < kFlushBytes || Flush(error);
  }

  bool Finish(int64_t end_cs, std::string* error) override {
    if (done_) {
      return true;
    }
    done_ = true;
    if (!opened_frames_) {
      // Not one frame was taken: still a valid picture, all black.
      Canvas black;
      black.size = size_;
      black.rgb.assign(static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height), 0);
      Code(black, {0, 0, size_.width, size_.height});
      pending_start_ms_ = 0;
      have_pending_ = true;
    }
    if (have_pending_) {
      WritePending(std::max(end_cs * 10, pending_start_ms_ + 10));
    }
    return Flush(error) && file_->Close(error);
  }

 private:
  // Codes the frame's rectangle (from an even corner, as an animation frame
  // must start) into pending_, all but its duration.
  void Code(const Canvas& canvas, const screen::Rect& changed) {
    const bool first = !opened_frames_;
    opened_frames_ = true;
    screen::Rect area = changed;
    area.width += area.x & 1;
    area.height += area.y & 1;
    area.x &= ~1;
    area.y &= ~1;
    const size_t at = static_cast<size_t>(area.y) * static_cast<size_t>(size_.width) +
                      static_cast<size_t>(area.x);
    Vp8lImage image;
    image.now = canvas.rgb.data() + at;
    // Unchanged pixels are transparent, so that the frame before shows through.
    image.before = first ? nullptr : canvas.rgb_before.data() + at;
    image.pitch = size_.width;
    image.width = area.width;
    image.height = area.height;
    coder_.Encode(image, &encoded_);
    const size_t data = encoded_.size();
    const size_t padding = data & 1;
    pending_.clear();
    PutTag(&pending_, "ANMF", static_cast<uint32_t>(16 + 8 + data + padding));
    Put24(&pending_, static_cast<uint32_t>(area.x / 2));
    Put24(&pending_, static_cast<uint32_t>(area.y / 2));
    Put24(&pending_, static_cast<uint32_t>(area.width - 1));
    Put24(&pending_, static_cast<uint32_t>(area.height - 1));
    Put24(&pending_, 0);    // the duration, filled in when the frame is written
    pending_.push_back(0);  // blend with the frame before, do not dispose
    PutTag(&pending_, "VP8L", static_cast<uint32_t>(data));
    pending_.insert(pending_.end(), encoded_.begin(), encoded_.end());
    if (padding != 0) {
      pending_.push_back(0);
    }
  }

  static constexpr size_t kDurationAt = 8 + 12;  // within pending_

  // Writes the pending frame, shown until `end_ms`; a frame held longer
  // than one duration can say is followed by transparent ones.
  void WritePending(int64_t end_ms) {
    int64_t duration = std::max<int64_t>(end_ms - pending_start_ms_, 1);
    const int64_t first = std::min(duration, kMaxDurationMs);
    pending_[kDurationAt] = static_cast<uint8_t>(first);
    pending_[kDurationAt + 1] = static_cast<uint8_t>(first >> 8);
    pending_[kDurationAt + 2] = static_cast<uint8_t>(first >> 16);
    buffer_.insert(buffer_.end(), pending_.begin(), pending_.end());
    have_pending_ = false;
    for (duration -= first; duration > 0;) {
      const int64_t part = std::min(duration, kMaxDurationMs);
      duration -= part;
      if (blank_.empty()) {
        Canvas clear;
        clear.size = {2, 2};
        clear.rgb.assign(4, 0);
        clear.rgb_before.assign(4, 0);
        const screen::Size size = size_;
        size_ = clear.size;
        Code(clear, {0, 0, 2, 2});
        size_ = size;
        blank_.swap(pending_);
      }
      const size_t at = buffer_.size();
      buffer_.insert(buffer_.end(), blank_.begin(), blank_.end());
      buffer_[at + kDurationAt] = static_cast<uint8_t>(part);
      buffer_[at + kDurationAt + 1] = static_cast<uint8_t>(part >> 8);
      buffer_[at + kDurationAt + 2] = static_cast<uint8_t>(part >> 16);
    }
  }

  // Writes what is buffered and brings the RIFF size up to date.
  bool Flush(std::string* error) {
    if (!buffer_.empty() && !file_->Write(buffer_.data(), buffer_.size(), error)) {
      return false;
    }
    written_ += buffer_.size();
    buffer_.clear();
    std::vector<uint8_t> size;
    Put32(&size, static_cast<uint32_t>(written_ - 8));
    return file_->WriteAt(size.data(), size.size(), kRiffSizeAt, error);
  }

  std::string path_;
  std::unique_ptr<RecordFile> file_;
  screen::Size size_;
  std::vector<uint8_t> buffer_;  // written out in pieces of kFlushBytes
  uint64_t written_ = 0;         // bytes in the file
  Vp8lCoder coder_;
  std::vector<uint8_t> encoded_;  // the image of the frame being coded
  std::vector<uint8_t> pending_;  // the last frame, coded
  std::vector<uint8_t> blank_;    // a transparent frame that holds the picture
  int64_t pending_start_ms_ = 0;
  bool have_pending_ = false;
  bool opened_frames_ = false;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> OpenWebpWriter(const std::string& path, screen::Size size,
                                            std::string* error) {
  auto file = RecordFile::Open(path, error);
  if (!file) {
    return nullptr;
  }
  auto writer = std::make_unique<WebpWriter>(path, std::move(file), size);
  if (!writer->Open(error)) {
    return nullptr;
  }
  return writer;
}

}  // namespace host
