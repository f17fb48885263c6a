// GIF recordings through giflib: the first frame's colours are the global
// table, a frame whose colours differ carries its own local table; each
// frame after the first covers only the rectangle that changed and leaves
// the rest of the picture as it was, the pixels inside it that did not
// change being transparent (long runs of one code, which compress to
// little); the animation loops.
//
// A frame is written when the next one arrives (or at the end), since its
// delay is only known then. The logical screen grows to the largest mode
// of the run; its size is written into the header when the file is done.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <optional>

#include "host/record/file.h"
#include "host/record/recorder.h"

namespace host {
namespace {

constexpr int64_t kMaxDelayCs = 65535;  // a GIF delay is 16 bits
constexpr size_t kFlushBytes = 1 << 16;
constexpr int kScreenSizeOffset = 6;    // after "GIF89a"

int BitsFor(size_t entries) {
  int bits = 1;
  while ((size_t{1} << bits) < entries) {
    ++bits;
  }
  return bits;
}

struct ColorMapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapDeleter>;

ColorMap MakeMap(const std::vector<uint32_t>& palette) {
  const int size = 1 << BitsFor(palette.size());
  std::vector<GifColorType> colours(static_cast<size_t>(size));
  for (size_t i = 0; i < palette.size(); ++i) {
    colours[i].Red = static_cast<GifByteType>(palette[i] >> 16);
    colours[i].Green = static_cast<GifByteType>(palette[i] >> 8);
    colours[i].Blue = static_cast<GifByteType>(palette[i]);
  }
  return ColorMap(GifMakeMapObject(size, colours.data()));
}

// The LZW coder of GIF image data (giflib's own coder looks its table up
// through a call per pixel, which made it most of a recording's cost). The
// table of strings is an open hash of 8192 places for at most 4096 codes,
// each place holding the string's key (prefix code and pixel) and its code;
// strings that end in the frame's most common pixel (the transparent code
// of unchanged pixels) are found in a plain array by their prefix instead.
// Codes are packed from the low bit up and handed out in blocks of at most
// 255 bytes, each after its length byte, as the image data wants them.
class Lzw {
 public:
  // `min_bits` is the code size the image descriptor announced; `common`
  // the pixel value expected most.
  void Begin(int min_bits, int common, std::vector<uint8_t>* blocks) {
    min_bits_ = min_bits;
    common_ = common;
    clear_ = 1 << min_bits;
    out_ = blocks;
    out_->clear();
    bits_ = 0;
    pending_ = 0;
    block_ = 0;
    prefix_ = -1;
    Reset();
    Put(clear_);
  }

  void Add(const uint8_t* pixels, int count) {
    int prefix = prefix_;
    int i = 0;
    if (prefix < 0 && count > 0) {
      prefix = pixels[i++] & (clear_ - 1);
      pure_ = prefix == common_ ? 1 : 0;
    }
    while (i < count) {
      const int pixel = pixels[i] & (clear_ - 1);
      if (pixel == common_ && pure_ > 0) {
        // A run of the common pixel after a string of nothing else: the
        // strings of 1 to longest_ of them all have codes, so the run's
        // longest match is known without walking it pixel by pixel.
        int run = 1;
        while (i + run < count && (pixels[i + run] & (clear_ - 1)) == common_) {
          ++run;
        }
        const int take = std::min(run, longest_ - pure_);
        pure_ += take;
        i += take;
        prefix = run_code_[static_cast<size_t>(pure_)];
        if (take == run) {
          continue;
        }
        // The run goes on past the longest string: it ends here, and the
        // one a pixel longer joins the table.
        const bool room = Emit(prefix);
        if (room) {
          run_code_[static_cast<size_t>(++longest_)] = static_cast<int16_t>(next_);
          common_next_[static_cast<size_t>(prefix)] = static_cast<int16_t>(next_++);
        }
        prefix = common_;
        pure_ = 1;
        ++i;
        continue;
      }
      ++i;
      if (pixel == common_) {
        int16_t& next = common_next_[static_cast<size_t>(prefix)];
        if (next >= 0) {
          prefix = next;
          continue;
        }
        if (Emit(prefix)) {
          next = static_cast<int16_t>(next_++);
        }
        prefix = pixel;
        pure_ = 1;
        continue;
      }
      pure_ = 0;
      const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(pixel);
      uint32_t at = (key * 2654435761u) >> (32 - kHashBits);
      uint32_t entry = table_[at];
      while (entry != kEmpty && (entry >> 12) != key) {
        at = (at + 1) & (kHashSize - 1);
        entry = table_[at];
      }
      if (entry != kEmpty) {
        prefix = static_cast<int>(entry & 0xFFF);
        continue;
      }
      if (Emit(prefix)) {
        table_[at] = key << 12 | static_cast<uint32_t>(next_++);
      }
      prefix = pixel;
    }
    prefix_ = prefix;
  }

  void End() {
    if (prefix_ >= 0) {
      Put(prefix_);
    }
    Put(clear_ + 1);  // end of information
    if (bits_ > 0) {
      Byte(static_cast<uint8_t>(pending_));
    }
    Seal();
  }

 private:
  static constexpr int kMaxCodes = 4096;
  static constexpr int kHashBits = 13;
  static constexpr uint32_t kHashSize = 1u << kHashBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  // Writes the code of the longest string found; false when the table was
  // full and has been started again, so the new string gets no code.
  bool Emit(int code) {
    Put(code);
    if (next_ >= kMaxCodes - 1) {
      Put(clear_);
      Reset();
      return false;
    }
    return true;
  }

  void Reset() {
    table_.assign(kHashSize, kEmpty);
    common_next_.fill(-1);
    run_code_[1] = static_cast<int16_t>(common_);
    longest_ = 1;
    next_ = clear_ + 2;
    width_ = min_bits_ + 1;
  }

  void Put(int code) {
    pending_ |= static_cast<uint32_t>(code) << bits_;
    bits_ += width_;
    while (bits_ >= 8) {
      Byte(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      bits_ -= 8;
    }
    // The reader widens its codes once its table reaches this size.
    if (next_ >= (1 << width_) && width_ < 12) {
      ++width_;
    }
  }

  void Byte(uint8_t byte) {
    if (block_ == 0) {
      block_start_ = out_->size();
      out_->push_back(0);
    }
    out_->push_back(byte);
    if (++block_ == 255) {
      Seal();
    }
  }

  void Seal() {
    if (block_ > 0) {
      (*out_)[block_start_] = static_cast<uint8_t>(block_);
      block_ = 0;
    }
  }

  std::vector<uint32_t> table_;
  std::array<int16_t, kMaxCodes> common_next_{};
  // run_code_[n]: the code of n common pixels, for n up to longest_; pure_:
  // how many common pixels the current string is, 0 when it holds others.
  std::array<int16_t, kMaxCodes + 1> run_code_{};
  int longest_ = 1;
  int pure_ = 0;
  int common_ = 0;
  int min_bits_ = 2;
  int clear_ = 4;
  int next_ = 6;
  int width_ = 3;
  int prefix_ = -1;
  uint32_t pending_ = 0;
  int bits_ = 0;
  std::vector<uint8_t>* out_ = nullptr;
  size_t block_start_ = 0;
  int block_ = 0;
};

class GifWriter : public FrameWriter {
 public:
  GifWriter(std::string path, std::unique_ptr<RecordFile> file)
      : path_(std::move(path)), file_(std::move(file)) {}
  ~GifWriter() override {
    if (gif_ != nullptr) {
      EGifCloseFile(gif_, nullptr);
    }
  }

  bool Add(const IndexedFrame& frame, const Rect& changed, bool palette_changed,
           int64_t start_cs, std::string* error) override {
    (void)palette_changed;  // the colours are compared with the global table
    if (pending_) {
      const bool resized =
          frame.width != pending_->frame.width || frame.height != pending_->frame.height;
      if (!WritePending(start_cs, resized, error)) {
        return false;
      }
    }
    if (!pending_) {
      pending_ = Pending{};
    }
    pending_->frame = frame;
    pending_->changed = changed;
    pending_->start_cs = start_cs;
    return true;
  }

  bool Finish(int64_t end_cs, std::string* error) override {
    if (!pending_ && gif_ == nullptr) {
      // Not one frame was taken: still a valid picture, one black pixel.
      pending_ = Pending{};
      pending_->frame = IndexedFrame{1, 1, {0}, {0, 0}};
      pending_->changed = Rect{0, 0, 1, 1};
    }
    if (pending_ && !WritePending(std::max(end_cs, pending_->start_cs + 1), false, error)) {
      return false;
    }
    int code = 0;
    const int closed = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (closed != GIF_OK) {
      return Failed(code, error);
    }
    if (!FlushOut(error)) {
      return false;
    }
    if (width_ != header_width_ || height_ != header_height_) {
      const uint8_t size[4] = {static_cast<uint8_t>(width_), static_cast<uint8_t>(width_ >> 8),
                               static_cast<uint8_t>(height_), static_cast<uint8_t>(height_ >> 8)};
      if (!file_->WriteAt(size, sizeof size, kScreenSizeOffset, error)) {
        return false;
      }
    }
    return file_->Close(error);
  }

 private:
  struct Pending {
    IndexedFrame frame;
    Rect changed;
    int64_t start_cs = 0;
  };

  static int Output(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    if (!self->write_error_.empty()) {
      return 0;
    }
    self->buffer_.insert(self->buffer_.end(), bytes, bytes + length);
    if (self->buffer_.size() >= kFlushBytes && !self->FlushOut(&self->write_error_)) {
      return 0;
    }
    return length;
  }

  bool FlushOut(std::string* error) {
    const bool ok = file_->Write(buffer_.data(), buffer_.size(), error);
    buffer_.clear();
    return ok;
  }

  bool Failed(int gif_code, std::string* error) {
    if (!write_error_.empty()) {
      *error = write_error_;
      return false;
    }
    const char* what = GifErrorString(gif_code);
    *error = "cannot write " + path_ + ": " + (what != nullptr ? what : "GIF error");
    return false;
  }

  // The header, the global table (the first frame's colours) and the loop.
  bool Open(const IndexedFrame& first, std::string* error) {
    int code = 0;
    gif_ = EGifOpen(this, &GifWriter::Output, &code);
    if (gif_ == nullptr) {
      return Failed(code, error);
    }
    EGifSetGifVersion(gif_, true);
    global_ = WithSpareCode(first.palette);
    ColorMap map = MakeMap(global_);
    width_ = header_width_ = first.width;
    height_ = header_height_ = first.height;
    if (map == nullptr ||
        EGifPutScreenDesc(gif_, first.width, first.height, 8, 0, map.get()) != GIF_OK) {
      return Failed(gif_->Error, error);
    }
    static const GifByteType kLoop[] = {1, 0, 0};  // loop forever
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, kLoop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
      return Failed(gif_->Error, error);
    }
    return true;
  }

  // giflib keeps its own copy of a frame's local colour table and, when the
  // next frame has none, drops the pointer without freeing the copy: free it
  // here first.
  bool PutImageDesc(const Rect& area, const ColorMapObject* local) {
    if (local == nullptr && gif_->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif_->Image.ColorMap);
      gif_->Image.ColorMap = nullptr;
    }
    return EGifPutImageDesc(gif_, area.x, area.y, area.width, area.height, false, local) ==
           GIF_OK;
  }

  bool PutControl(int64_t delay_cs, int disposal, int transparent, std::string* error) {
    GraphicsControlBlock control{};
    control.DisposalMode = disposal;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay_cs);
    control.TransparentColor = transparent;
    GifByteType bytes[4];
    const size_t length = EGifGCBToExtension(&control, bytes);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), bytes) !=
        GIF_OK) {
      return Failed(gif_->Error, error);
    }
    return true;
  }

  // Writes the pending frame, shown until `end_cs`. Before a change of
  // size the whole frame is written and then cleared, so that no part of
  // the old mode stays beside the new one.
  bool WritePending(int64_t end_cs, bool clear_after, std::string* error) {
    Pending& p = *pending_;
    if (gif_ == nullptr && !Open(p.frame, error)) {
      return false;
    }
    if (gif_ == nullptr) {
      return false;
    }
    width_ = std::max(width_, p.frame.width);
    height_ = std::max(height_, p.frame.height);
    gif_->SWidth = width_;
    gif_->SHeight = height_;
    const Rect area = clear_after ? Rect{0, 0, p.frame.width, p.frame.height} : p.changed;
    // Over the same picture in the same colours, unchanged pixels can be
    // left transparent when some code is free for it.
    const bool over_previous = previous_.width == p.frame.width &&
                               previous_.height == p.frame.height &&
                               previous_.palette == p.frame.palette;
    const std::vector<uint32_t> palette = WithSpareCode(p.frame.palette);
    const int transparent = !over_previous                      ? -1
                            : palette.size() > p.frame.palette.size() ? static_cast<int>(palette.size() - 1)
                                                                      : FreeCode(p.frame, area);
    int64_t delay = std::max<int64_t>(end_cs - p.start_cs, 1);
    const int64_t first_delay = std::min(delay, kMaxDelayCs);
    if (!PutControl(first_delay,
                    clear_after && delay <= kMaxDelayCs ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT,
                    transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR, error)) {
      return false;
    }
    ColorMap local;
    if (palette != global_) {
      local = MakeMap(palette);
      if (local == nullptr) {
        return Failed(D_GIF_ERR_NOT_ENOUGH_MEM, error);
      }
    }
    if (!PutImageDesc(area, local.get())) {
      return Failed(gif_->Error, error);
    }
    // giflib frames the image; the pixels go through our own coder.
    const ColorMapObject* map = local != nullptr ? local.get() : gif_->SColorMap;
    lzw_.Begin(std::max(2, map->BitsPerPixel), std::max(transparent, 0), &blocks_);
    row_.resize(static_cast<size_t>(area.width));
    GifPixelType* const out = row_.data();
    const auto code = static_cast<GifPixelType>(std::max(transparent, 0));
    for (int y = area.y; y < area.y + area.height; ++y) {
      const size_t at = static_cast<size_t>(y) * p.frame.width + area.x;
      const uint8_t* now = p.frame.pixels.data() + at;
      if (transparent >= 0) {
        const uint8_t* before = previous_.pixels.data() + at;
        for (int x = 0; x < area.width; ++x) {
          out[x] = now[x] == before[x] ? code : now[x];
        }
        lzw_.Add(out, area.width);
      } else {
        lzw_.Add(now, area.width);
      }
    }
    lzw_.End();
    for (size_t at = 0; at < blocks_.size(); at += blocks_[at] + 1u) {
      if (EGifPutCodeNext(gif_, blocks_.data() + at) != GIF_OK) {
        return Failed(gif_->Error, error);
      }
    }
    if (EGifPutCodeNext(gif_, nullptr) != GIF_OK) {
      return Failed(gif_->Error, error);
    }
    // A frame held longer than one delay can say: pictures of one
    // transparent pixel carry the rest.
    delay -= first_delay;
    while (delay > 0) {
      const int64_t part = std::min(delay, kMaxDelayCs);
      delay -= part;
      // The last piece before a change of size covers the whole frame, so
      // that clearing it clears the old mode.
      const bool clear = clear_after && delay == 0;
      if (!PutControl(part, clear ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT, 0, error)) {
        return false;
      }
      const Rect blank_area = clear ? Rect{0, 0, p.frame.width, p.frame.height} : Rect{0, 0, 1, 1};
      std::vector<GifPixelType> blank(static_cast<size_t>(blank_area.width), 0);
      if (!PutImageDesc(blank_area, nullptr)) {
        return Failed(gif_->Error, error);
      }
      for (int y = 0; y < blank_area.height; ++y) {
        if (EGifPutLine(gif_, blank.data(), blank_area.width) != GIF_OK) {
          return Failed(gif_->Error, error);
        }
      }
    }
    if (!write_error_.empty()) {
      *error = write_error_;
      return false;
    }
    previous_ = std::move(p.frame);
    if (clear_after) {
      previous_ = IndexedFrame{};  // cleared: nothing to show through
    }
    return true;
  }

  // The colours with one more entry, when the table has room, for a code
  // that stands for "unchanged" (the table of a 16-colour mode becomes 32).
  static std::vector<uint32_t> WithSpareCode(std::vector<uint32_t> palette) {
    if (palette.size() < 256) {
      palette.push_back(0);
    }
    return palette;
  }

  // A full table of 256: a code that no changed pixel of `area` uses, or -1.
  int FreeCode(const IndexedFrame& frame, const Rect& area) {
    std::array<bool, 256> used{};
    for (int y = area.y; y < area.y + area.height; ++y) {
      const size_t at = static_cast<size_t>(y) * frame.width + area.x;
      const uint8_t* now = frame.pixels.data() + at;
      const uint8_t* before = previous_.pixels.data() + at;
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

  std::string path_;
  std::unique_ptr<RecordFile> file_;
  GifFileType* gif_ = nullptr;
  std::vector<uint8_t> buffer_;
  std::string write_error_;  // the first failed write
  std::vector<uint32_t> global_;
  int width_ = 0, height_ = 0;
  int header_width_ = 0, header_height_ = 0;
  std::optional<Pending> pending_;
  IndexedFrame previous_;           // the picture as the last frame left it
  std::vector<GifPixelType> row_;
  Lzw lzw_;
  std::vector<uint8_t> blocks_;
};

}  // namespace

std::unique_ptr<FrameWriter> OpenGifWriter(const std::string& path, std::string* error) {
  auto file = RecordFile::Open(path, error);
  if (!file) {
    return nullptr;
  }
  return std::make_unique<GifWriter>(path, std::move(file));
}

}  // namespace host
