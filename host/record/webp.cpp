// Lossless animated WebP recordings through libwebp's animation encoder.
//
// The encoder needs the picture's size before the first frame, and a run
// may change to a larger mode at any time; so the frames are kept (each
// as its changed rectangle, deflated) until the recording ends, and then
// encoded with the largest mode of the run as the picture. A frame smaller
// than the picture shows black beside it (opaque, since not every reader
// honours a frame's transparent pixels). The file is opened at
// once, so that a folder that cannot take it is known at the start.
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "host/record/file.h"
#include "host/record/recorder.h"

namespace host {
namespace {

// Frames kept beyond this many bytes end the recording there.
constexpr size_t kMaxKeptBytes = size_t{1} << 30;

struct KeptFrame {
  int width = 0, height = 0;         // the mode's
  Rect changed;
  std::vector<uint8_t> packed;       // the rectangle's pixel values, deflated
  std::vector<uint32_t> palette;     // empty: the previous frame's
  int64_t start_ms = 0;
};

class WebpWriter : public FrameWriter {
 public:
  WebpWriter(std::string path, std::unique_ptr<RecordFile> file)
      : path_(std::move(path)), file_(std::move(file)) {}

  bool Add(const IndexedFrame& frame, const Rect& changed, bool palette_changed,
           int64_t start_cs, std::string* error) override {
    KeptFrame kept;
    kept.width = frame.width;
    kept.height = frame.height;
    kept.changed = changed;
    kept.start_ms = start_cs * 10;
    if (frames_.empty() || palette_changed) {
      kept.palette = frame.palette;
    }
    std::vector<uint8_t> rect;
    rect.reserve(static_cast<size_t>(changed.width) * static_cast<size_t>(changed.height));
    for (int y = changed.y; y < changed.y + changed.height; ++y) {
      const uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.width + changed.x;
      rect.insert(rect.end(), row, row + changed.width);
    }
    uLongf size = compressBound(static_cast<uLong>(rect.size()));
    kept.packed.resize(size);
    if (compress2(kept.packed.data(), &size, rect.data(), static_cast<uLong>(rect.size()), 1) !=
        Z_OK) {
      *error = "out of memory";
      return false;
    }
    kept.packed.resize(size);
    kept_bytes_ += kept.packed.size() + kept.palette.size() * 4 + sizeof kept;
    width_ = std::max(width_, frame.width);
    height_ = std::max(height_, frame.height);
    frames_.push_back(std::move(kept));
    if (kept_bytes_ > kMaxKeptBytes) {
      // Write what there is rather than lose it.
      std::string why;
      if (!Finish(frames_.back().start_ms / 10 + 1, &why)) {
        *error = why;
      } else {
        *error = "the recording is longer than this program keeps in memory; " + path_ +
                 " ends here";
      }
      return false;
    }
    return true;
  }

  bool Finish(int64_t end_cs, std::string* error) override {
    if (written_) {
      return true;
    }
    written_ = true;
    if (frames_.empty()) {
      KeptFrame blank;  // not one frame: one black pixel
      blank.width = blank.height = 1;
      blank.changed = Rect{0, 0, 1, 1};
      blank.palette = {0};
      const uint8_t zero = 0;
      uLongf size = compressBound(1);
      blank.packed.resize(size);
      compress2(blank.packed.data(), &size, &zero, 1, 1);
      blank.packed.resize(size);
      frames_.push_back(std::move(blank));
      width_ = height_ = 1;
    }
    std::vector<uint8_t> bytes;
    if (!Encode(std::max(end_cs * 10, frames_.back().start_ms + 10), &bytes, error)) {
      return false;
    }
    return file_->Write(bytes.data(), bytes.size(), error) && file_->Close(error);
  }

 private:
  bool Encode(int64_t end_ms, std::vector<uint8_t>* out, std::string* error) {
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
      *error = "cannot write " + path_ + ": the WebP library does not match";
      return false;
    }
    options.anim_params.loop_count = 0;  // for ever
    options.anim_params.bgcolor = 0xFF000000;
    config.lossless = 1;
    config.exact = 1;
    config.method = 0;  // the fastest; still lossless
    config.quality = 25;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width_, height_, &options);
    WebPPicture picture;
    if (encoder == nullptr || !WebPPictureInit(&picture)) {
      if (encoder != nullptr) {
        WebPAnimEncoderDelete(encoder);
      }
      *error = "cannot write " + path_ + ": out of memory";
      return false;
    }
    picture.use_argb = 1;
    picture.width = width_;
    picture.height = height_;
    bool ok = WebPPictureAlloc(&picture) != 0;

    // The frame being rebuilt, as pixel values of its mode, and the canvas.
    std::vector<uint8_t> values;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> rect;
    int width = 0, height = 0;
    for (size_t i = 0; ok && i < frames_.size(); ++i) {
      const KeptFrame& f = frames_[i];
      if (f.width != width || f.height != height) {
        width = f.width;
        height = f.height;
        values.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
      }
      if (!f.palette.empty()) {
        palette = f.palette;
        palette.resize(256, 0);  // whatever the pixel values, they find a colour
      }
      rect.resize(static_cast<size_t>(f.changed.width) * static_cast<size_t>(f.changed.height));
      uLongf size = static_cast<uLongf>(rect.size());
      if (uncompress(rect.data(), &size, f.packed.data(), static_cast<uLong>(f.packed.size())) !=
              Z_OK ||
          size != rect.size()) {
        ok = false;
        break;
      }
      for (int y = 0; y < f.changed.height; ++y) {
        std::memcpy(values.data() + static_cast<size_t>(f.changed.y + y) * width + f.changed.x,
                    rect.data() + static_cast<size_t>(y) * f.changed.width,
                    static_cast<size_t>(f.changed.width));
      }
      for (int y = 0; y < height_; ++y) {
        uint32_t* row = picture.argb + static_cast<size_t>(y) * picture.argb_stride;
        for (int x = 0; x < width_; ++x) {
          row[x] = x < width && y < height
                       ? 0xFF000000u | palette[values[static_cast<size_t>(y) * width + x]]
                       : 0xFF000000u;
        }
      }
      ok = WebPAnimEncoderAdd(encoder, &picture, static_cast<int>(f.start_ms), &config) != 0;
    }
    WebPData data;
    WebPDataInit(&data);
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, static_cast<int>(end_ms), nullptr) != 0 &&
         WebPAnimEncoderAssemble(encoder, &data) != 0;
    if (ok) {
      out->assign(data.bytes, data.bytes + data.size);
    } else {
      const char* why = WebPAnimEncoderGetError(encoder);
      *error = "cannot write " + path_ + ": " +
               (why != nullptr && *why != '\0' ? why : "the WebP encoder failed");
    }
    WebPDataClear(&data);
    WebPPictureFree(&picture);
    WebPAnimEncoderDelete(encoder);
    return ok;
  }

  std::string path_;
  std::unique_ptr<RecordFile> file_;
  bool written_ = false;
  std::vector<KeptFrame> frames_;
  size_t kept_bytes_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<FrameWriter> OpenWebpWriter(const std::string& path, std::string* error) {
  auto file = RecordFile::Open(path, error);
  if (!file) {
    return nullptr;
  }
  return std::make_unique<WebpWriter>(path, std::move(file));
}

}  // namespace host
