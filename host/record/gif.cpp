// GIF recordings: the first frame's colours are the global table, a frame
// whose colours differ carries its own local table; each frame after the
// first covers only the rectangle that changed and leaves the rest of the
// picture as it was, the pixels inside it that did not change being
// transparent (long runs of one code, which compress to little); the
// animation loops.
//
// A frame is coded when it arrives and written when the next one arrives
// (or at the end), since its delay is only known then.
#include <algorithm>
#include <array>

#include "host/record/file.h"
#include "host/record/lzw.h"
#include "host/record/recorder.h"

namespace host {
namespace {

constexpr int64_t kMaxDelayCs = 65535;  // a GIF delay is 16 bits
constexpr size_t kFlushBytes = 1 << 16;
constexpr uint8_t kDoNotDispose = 1 << 2;
constexpr uint8_t kHasTransparent = 1;

int BitsFor(size_t entries) {
  int bits = 1;
  while ((size_t{1} << bits) < entries) {
    ++bits;
  }
  return bits;
}

void Put16(std::vector<uint8_t>* out, int value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

// A colour table of 2^BitsFor(size) entries, the rest black.
void PutTable(std::vector<uint8_t>* out, const std::vector<uint32_t>& palette) {
  const size_t size = size_t{1} << BitsFor(palette.size());
  for (size_t i = 0; i < size; ++i) {
    const uint32_t c = i < palette.size() ? palette[i] : 0;
    out->insert(out->end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                             static_cast<uint8_t>(c)});
  }
}

// The colours with one more entry, when the table has room, for a code
// that stands for "unchanged" (the table of a 16-colour mode becomes 32).
std::vector<uint32_t> WithSpareCode(std::vector<uint32_t> palette) {
  if (palette.size() < 256) {
    palette.push_back(0);
  }
  return palette;
}

class GifWriter : public FrameWriter {
 public:
  GifWriter(std::string path, std::unique_ptr<RecordFile> file, screen::Size size)
      : path_(std::move(path)), file_(std::move(file)), size_(size) {}

  bool Indexed() const override { return true; }

  bool Add(const Canvas& canvas, const screen::Rect& changed, bool new_palette, int64_t start_cs,
           std::string* error) override {
    if (have_pending_ && !WritePending(start_cs, error)) {
      return false;
    }
    if (global_.empty()) {
      Header(canvas.palette);
    }
    Code(canvas, changed, new_palette);
    pending_start_cs_ = start_cs;
    have_pending_ = true;
    return FlushIfFull(error);
  }

  bool Finish(int64_t end_cs, std::string* error) override {
    if (global_.empty()) {
      // Not one frame was taken: still a valid picture, all black.
      Canvas black;
      black.size = size_;
      black.index.assign(static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height), 0);
      black.palette = {0};
      Header(black.palette);
      Code(black, {0, 0, size_.width, size_.height}, true);
      pending_start_cs_ = 0;
      have_pending_ = true;
    }
    if (have_pending_ && !WritePending(std::max(end_cs, pending_start_cs_ + 1), error)) {
      return false;
    }
    buffer_.push_back(0x3B);  // the trailer
    return Flush(error) && file_->Close(error);
  }

 private:
  // The header, the global table (the first frame's colours) and the loop.
  void Header(const std::vector<uint32_t>& palette) {
    global_ = WithSpareCode(palette);
    static constexpr std::array<uint8_t, 6> kSignature = {'G', 'I', 'F', '8', '9', 'a'};
    buffer_.insert(buffer_.end(), kSignature.begin(), kSignature.end());
    Put16(&buffer_, size_.width);
    Put16(&buffer_, size_.height);
    // A global table, 8 bits of colour resolution, its size.
    buffer_.push_back(static_cast<uint8_t>(0x80 | 0x70 | (BitsFor(global_.size()) - 1)));
    buffer_.push_back(0);  // background: the first colour
    buffer_.push_back(0);  // square pixels
    PutTable(&buffer_, global_);
    static constexpr std::array<uint8_t, 19> kLoop = {
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    buffer_.insert(buffer_.end(), kLoop.begin(), kLoop.end());
  }

  // Codes the frame into pending_, all but its delay.
  void Code(const Canvas& canvas, const screen::Rect& area, bool new_palette) {
    // Over the same picture in the same colours, unchanged pixels are left
    // transparent when some code is free for it.
    const std::vector<uint32_t> palette = WithSpareCode(canvas.palette);
    const int transparent = new_palette ? -1
                            : palette.size() > canvas.palette.size()
                                ? static_cast<int>(palette.size() - 1)
                                : FreeCode(canvas, area);
    pending_.clear();
    pending_.insert(pending_.end(), {0x21, 0xF9, 4});
    pending_.push_back(
        static_cast<uint8_t>(kDoNotDispose | (transparent >= 0 ? kHasTransparent : 0)));
    Put16(&pending_, 0);  // the delay, filled in when the frame is written
    pending_.push_back(static_cast<uint8_t>(std::max(transparent, 0)));
    pending_.push_back(0);
    pending_.push_back(0x2C);
    Put16(&pending_, area.x);
    Put16(&pending_, area.y);
    Put16(&pending_, area.width);
    Put16(&pending_, area.height);
    const bool local = palette != global_;
    const int bits = BitsFor(palette.size());
    pending_.push_back(static_cast<uint8_t>(local ? 0x80 | (bits - 1) : 0));
    if (local) {
      PutTable(&pending_, palette);
    }
    const int min_bits = std::max(2, BitsFor(local ? palette.size() : global_.size()));
    pending_.push_back(static_cast<uint8_t>(min_bits));
    const size_t origin = static_cast<size_t>(area.y) * static_cast<size_t>(size_.width) +
                          static_cast<size_t>(area.x);
    LzwImage image;
    image.now = canvas.index.data() + origin;
    image.before = transparent >= 0 ? canvas.index_before.data() + origin : nullptr;
    image.pitch = size_.width;
    image.width = area.width;
    image.height = area.height;
    image.min_bits = min_bits;
    image.common = std::max(transparent, 0);
    lzw_.Encode(image, &pending_);
  }

  static constexpr size_t kDelayAt = 4;  // within pending_

  // Writes the pending frame, shown until `end_cs`. A frame held longer
  // than one delay can say: pictures of one transparent pixel carry the rest.
  bool WritePending(int64_t end_cs, std::string* error) {
    int64_t delay = std::max<int64_t>(end_cs - pending_start_cs_, 1);
    const int64_t first = std::min(delay, kMaxDelayCs);
    pending_[kDelayAt] = static_cast<uint8_t>(first);
    pending_[kDelayAt + 1] = static_cast<uint8_t>(first >> 8);
    buffer_.insert(buffer_.end(), pending_.begin(), pending_.end());
    have_pending_ = false;
    for (delay -= first; delay > 0;) {
      const int64_t part = std::min(delay, kMaxDelayCs);
      delay -= part;
      buffer_.insert(buffer_.end(), {0x21, 0xF9, 4, kDoNotDispose | kHasTransparent});
      Put16(&buffer_, static_cast<int>(part));
      buffer_.insert(buffer_.end(), {0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2});
      const uint8_t blank = 0;
      LzwImage image;
      image.now = &blank;
      image.pitch = 1;
      image.width = image.height = 1;
      lzw_.Encode(image, &buffer_);
    }
    return FlushIfFull(error);
  }

  // A full table of 256: a code that no changed pixel of `area` uses, or -1.
  int FreeCode(const Canvas& canvas, const screen::Rect& area) const {
    std::array<bool, 256> used{};
    for (int y = area.y; y < area.y + area.height; ++y) {
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(size_.width) + static_cast<size_t>(area.x);
      const uint8_t* now = canvas.index.data() + at;
      const uint8_t* before = canvas.index_before.data() + at;
      for (int x = 0; x < area.width; ++x) {
        if (now[x] != before[x]) {
          used[now[x]] = true;
        }
      }
    }
    for (size_t code = used.size(); code-- > 0;) {
      if (!used[code]) {
        return static_cast<int>(code);
      }
    }
    return -1;
  }

  bool FlushIfFull(std::string* error) { return buffer_.size() < kFlushBytes || Flush(error); }

  bool Flush(std::string* error) {
    const bool ok = file_->Write(buffer_.data(), buffer_.size(), error);
    buffer_.clear();
    return ok;
  }

  std::string path_;
  std::unique_ptr<RecordFile> file_;
  screen::Size size_;
  std::vector<uint8_t> buffer_;  // written out in pieces of kFlushBytes
  std::vector<uint32_t> global_;
  std::vector<uint8_t> pending_;  // the last frame, coded
  int64_t pending_start_cs_ = 0;
  bool have_pending_ = false;
  LzwCoder lzw_;
};

}  // namespace

std::unique_ptr<FrameWriter> OpenGifWriter(const std::string& path, screen::Size size,
                                           std::string* error) {
  auto file = RecordFile::Open(path, error);
  if (!file) {
    return nullptr;
  }
  return std::make_unique<GifWriter>(path, std::move(file), size);
}

}  // namespace host
