// PCX header query and decoder over the PC's DOS files and frame buffer.
//
// A 256-colour picture's palette trailer is read first, by seeking to 769
// bytes before the end; the decoder then seeks back to the image data.
// Every count in the header is bounded by the screen and by the bytes the
// file really holds: decoding stops at the bottom of the screen or at the
// end of the file, and only pixels inside the screen are stored. Each row
// is decoded into a row buffer and copied onto the screen, clipped once.
#include "vortmix/asmkit/pcx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/words.h"
#include "vortmix/asmkit/asmkit.h"

namespace asmkit {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kTrailerSize = 769;  // the byte 12, then 256 x RGB
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kTrailerMark = 12;
constexpr size_t kMaxName = 80;
constexpr size_t kReadSize = 32768;

// Set in a composed pixel value whose planes hold bits beyond bit 30, so a
// two-colour mode still shows such a pixel light.
constexpr uint32_t kHighBits = 0x80000000u;

// The header fields the decoder uses.
struct Header {
  uint8_t version = 0;
  bool rle = true;
  int bits = 0;
  int planes = 0;
  int width = 0;  // Xmax - Xmin + 1, may be 0 or negative in a bad file
  int height = 0;
  int bytes_per_line = 0;
  std::array<uint8_t, 48> palette16{};
};

uint16_t Word(std::span<const uint8_t, kHeaderSize> h, size_t at) {
  return static_cast<uint16_t>(h[at] | (h[at + 1] << 8));
}

Header ParseHeader(std::span<const uint8_t, kHeaderSize> h) {
  Header header;
  header.version = h[1];
  header.rle = h[2] != 0;
  header.bits = h[3];
  header.width = int{Word(h, 8)} - int{Word(h, 4)} + 1;
  header.height = int{Word(h, 10)} - int{Word(h, 6)} + 1;
  header.planes = h[65];
  header.bytes_per_line = Word(h, 66);
  std::copy_n(h.begin() + 16, 48, header.palette16.begin());
  return header;
}

// DOS names are zero-terminated and at most 80 characters.
std::string DosName(std::string_view file) {
  std::string_view name = file.substr(0, std::min(file.find('\0'), file.size()));
  return std::string(name.substr(0, kMaxName));
}

// One open DOS file, read through a buffer; closed however the caller
// leaves (a halt thrown by a drawing charge included).
class DosFile {
 public:
  // The buffer is only ever read where a read has filled it.
  explicit DosFile(pc::Machine& machine) : machine_(machine), buffer_(new uint8_t[kReadSize]) {}
  ~DosFile() { Close(); }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  bool Open(const std::string& name) {
    Close();
    Drop();
    open_ = machine_.Open(name, pc::Access::Read, &handle_) == pc::dos_error::kNone;
    return open_;
  }
  void Close() {
    if (open_) {
      machine_.Close(handle_);
      open_ = false;
    }
  }
  // DOS AH=42h on the file; the buffered bytes are dropped. False on an
  // error.
  bool Seek(int32_t offset, uint8_t origin, uint32_t* position) {
    Drop();
    return open_ && machine_.Seek(handle_, offset, origin, position) == pc::dos_error::kNone;
  }
  // Up to `out.size()` bytes; fewer only at the end of the file or on a
  // read error.
  size_t Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
      if (pos_ == end_ && !Refill()) {
        break;
      }
      const size_t n = std::min(out.size() - done, static_cast<size_t>(end_ - pos_));
      std::memcpy(out.data() + done, pos_, n);
      pos_ += n;
      done += n;
    }
    return done;
  }
  // The unread bytes of the buffer: the decoder reads them in place and
  // moves `pos` on.
  const uint8_t*& pos() { return pos_; }
  const uint8_t* end() const { return end_; }
  // Reads the next bytes into the buffer once it is used up; false at the
  // end of the file or on a read error (and from then on until a seek).
  bool Refill() {
    if (!open_ || ended_) {
      return false;
    }
    uint32_t got = 0;
    const uint16_t error = machine_.Read(handle_, {buffer_.get(), kReadSize}, &got);
    const size_t len = error == pc::dos_error::kNone ? std::min<size_t>(got, kReadSize) : 0;
    pos_ = buffer_.get();
    end_ = pos_ + len;
    ended_ = len == 0;
    return !ended_;
  }

 private:
  void Drop() {
    pos_ = nullptr;
    end_ = nullptr;
    ended_ = false;
  }

  pc::Machine& machine_;
  uint16_t handle_ = 0;
  bool open_ = false;
  bool ended_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// Opens `name` and reads its header. kDone, kCannotOpen or kNotPcx.
int16_t OpenPcx(DosFile& file, const std::string& name, std::array<uint8_t, kHeaderSize>* header) {
  if (!file.Open(name)) {
    return pcx_status::kCannotOpen;
  }
  if (file.Read(*header) != kHeaderSize || (*header)[0] != kManufacturer) {
    return pcx_status::kNotPcx;
  }
  return pcx_status::kDone;
}

// The last 769 bytes of the file when it holds a palette trailer after its
// header. False when the file is too short or the mark byte is not 12.
bool ReadTrailer(DosFile& file, std::array<uint8_t, kTrailerSize>* trailer) {
  uint32_t size = 0;
  if (!file.Seek(0, 2, &size) || size < kHeaderSize + kTrailerSize) {
    return false;
  }
  return file.Seek(-static_cast<int32_t>(kTrailerSize), 2, nullptr) &&
         file.Read(*trailer) == kTrailerSize && (*trailer)[0] == kTrailerMark;
}

// The run-length decoded byte stream of the image data. A run may reach
// past the end of a plane line or row: its rest goes on in the next one, as
// writers that encode a whole picture as one stream expect.
class RunDecoder {
 public:
  RunDecoder(DosFile& file, bool rle) : file_(file), rle_(rle) {}

  // Fills `out`; returns the bytes stored (fewer at the end of the file).
  size_t Fill(std::span<uint8_t> out) {
    uint8_t* const to = out.data();
    const size_t want = out.size();
    size_t done = TakeRun(to, want);
    while (done < want) {
      const uint8_t*& pos = file_.pos();
      if (!rle_) {
        const size_t n = std::min(want - done, static_cast<size_t>(file_.end() - pos));
        if (n > 0) {
          std::memcpy(to + done, pos, n);
          pos += n;
          done += n;
        }
      } else if (file_.end() - pos >= 2) {
        done = FillFromBuffer(to, want, done);
        continue;
      }
      // The buffer's last byte or none: one item byte by byte.
      if (done < want && !Item(to, want, &done)) {
        break;
      }
    }
    return done;
  }
  // Drops `count` bytes; false when the file ends first.
  bool Skip(size_t count) {
    while (count > 0) {
      if (run_ == 0 && !NextRun()) {
        return false;
      }
      const size_t n = std::min(count, run_);
      count -= n;
      run_ -= n;
    }
    return true;
  }

 private:
  // The rest of a run that reached past the last fill.
  size_t TakeRun(uint8_t* to, size_t want) {
    const size_t n = std::min(want, run_);
    if (n > 0) {
      std::memset(to, value_, n);
      run_ -= n;
    }
    return n;
  }
  // Runs and literals while the buffer holds a whole item (two bytes);
  // `done` is the count stored before, and returned after.
  size_t FillFromBuffer(uint8_t* to, size_t want, size_t done) {
    const uint8_t* pos = file_.pos();
    const uint8_t* const last = file_.end() - 1;
    // While a word of the buffer and the longest run fit: the literal bytes
    // of a word up to its first count byte stored at once, a run stored a
    // word at a time (a store may pass what it decodes, into room that the
    // next bytes overwrite).
    constexpr size_t kRoom = 64;
    while (file_.end() - pos >= static_cast<ptrdiff_t>(gfx::kWordBytes) && want - done >= kRoom) {
      const uint8_t b = *pos;
      if (b < 0xC0) {
        const uint64_t w = gfx::LoadWord(pos);
        gfx::StoreWord(to + done, w);
        const size_t n = gfx::FirstByte(gfx::CountBytes(w));
        pos += n;
        done += n;
        continue;
      }
      const uint8_t v = pos[1];
      pos += 2;
      const size_t count = b & 0x3Fu;
      const uint64_t wide = gfx::kEveryByte * v;
      for (size_t k = 0; k < count; k += gfx::kWordBytes) {
        gfx::StoreWord(to + done + k, wide);
      }
      done += count;
      value_ = v;
      run_ = 0;
    }
    while (done < want && pos < last) {
      const uint8_t b = *pos++;
      if (b < 0xC0) {
        to[done++] = b;  // a literal byte, the common case
        continue;
      }
      const uint8_t v = *pos++;
      const size_t count = b & 0x3Fu;  // a count of 0 repeats nothing
      const size_t n = std::min(want - done, count);
      std::memset(to + done, v, n);
      done += n;
      value_ = v;
      run_ = count - n;
    }
    file_.pos() = pos;
    return done;
  }
  // One literal or run read byte by byte across buffer refills. False when
  // the file ends first.
  bool Item(uint8_t* to, size_t want, size_t* done) {
    const int b = Next();
    if (b < 0) {
      return false;
    }
    if (!rle_ || b < 0xC0) {
      to[(*done)++] = static_cast<uint8_t>(b);
      return true;
    }
    const int v = Next();
    if (v < 0) {
      return false;
    }
    value_ = static_cast<uint8_t>(v);
    run_ = static_cast<size_t>(b & 0x3F);
    *done += TakeRun(to + *done, want - *done);
    return true;
  }
  // The next byte, or -1 at the end.
  int Next() {
    if (file_.pos() == file_.end() && !file_.Refill()) {
      return -1;
    }
    return *file_.pos()++;
  }
  bool NextRun() {
    for (;;) {
      const int b = Next();
      if (b < 0) {
        return false;
      }
      if (!rle_ || b < 0xC0) {
        value_ = static_cast<uint8_t>(b);
        run_ = 1;
        return true;
      }
      const int v = Next();
      if (v < 0) {
        return false;
      }
      value_ = static_cast<uint8_t>(v);
      run_ = static_cast<size_t>(b & 0x3F);
      if (run_ > 0) {  // a count of 0 repeats nothing
        return true;
      }
    }
  }

  DosFile& file_;
  bool rle_;
  uint8_t value_ = 0;
  size_t run_ = 0;
};

// For each byte of a one-bit plane line, its eight pixels (most significant
// bit first) as bytes 0 or 1 in memory order, ready to be shifted into
// place and ORed into eight composed pixel bytes at once.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint64_t spread = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const unsigned at = std::endian::native == std::endian::little ? k : 7 - k;
      spread |= uint64_t{(byte >> (7 - k)) & 1u} << (8 * at);
    }
    table[byte] = spread;
  }
  return table;
}();

// Pixel bytes of one-bit plane `plane` (below 8) set into `pixels` (the
// first plane) or ORed into them: eight pixels for each byte of `line`.
void SpreadPlane(std::span<const uint8_t> line, int plane, std::span<uint8_t> pixels) {
  uint8_t* out = pixels.data();
  for (const uint8_t byte : line) {
    uint64_t eight = kSpread[byte] << plane;
    if (plane != 0) {
      uint64_t old = 0;
      std::memcpy(&old, out, sizeof old);
      eight |= old;
    }
    std::memcpy(out, &eight, sizeof eight);
    out += sizeof eight;
  }
}

// `value` placed at bit `shift` of a composed pixel value.
uint32_t Place(uint32_t value, int shift) {
  if (value == 0) {
    return 0;
  }
  if (shift >= 31) {
    return kHighBits;
  }
  const uint64_t wide = uint64_t{value} << shift;
  return static_cast<uint32_t>(wide & 0x7FFFFFFFu) | ((wide >> 31) != 0 ? kHighBits : 0u);
}

// Adds one plane line (`line`, MSB first, `bits` per pixel) into the
// composed values of the visible pixels.
void ComposePlane(std::span<const uint8_t> line, int bits, int plane, std::span<uint32_t> values) {
  const int shift = plane * bits;
  const size_t count = values.size();
  if (bits == 1 && shift < 31) {
    // Eight pixels a byte, most significant bit first.
    size_t x = 0;
    for (const uint8_t byte : line) {
      for (int k = 7; k >= 0 && x < count; --k, ++x) {
        values[x] |= static_cast<uint32_t>((byte >> k) & 1) << shift;
      }
    }
  } else if (bits == 8) {
    for (size_t x = 0; x < count; ++x) {
      values[x] |= Place(line[x], shift);
    }
  } else if (bits == 1 || bits == 2 || bits == 4) {
    const size_t per_byte = static_cast<size_t>(8 / bits);
    const uint32_t mask = (1u << bits) - 1u;
    for (size_t x = 0; x < count; ++x) {
      const int at = 8 - bits * static_cast<int>(x % per_byte + 1);
      values[x] |= Place((line[x / per_byte] >> at) & mask, shift);
    }
  } else {
    // Any other width: pixel x holds bits x * bits ... x * bits + bits - 1.
    for (size_t x = 0; x < count; ++x) {
      uint32_t v = 0;
      for (int k = 0; k < bits; ++k) {
        const size_t bit = x * static_cast<size_t>(bits) + static_cast<size_t>(k);
        if ((line[bit / 8] >> (7 - bit % 8)) & 1) {
          v |= Place(1, shift + bits - 1 - k);
        }
      }
      values[x] |= v;
    }
  }
}

void LoadHeaderPalette(pc::Machine& machine, const Header& header) {
  for (uint8_t i = 0; i < 16; ++i) {
    const uint8_t* rgb = &header.palette16[i * 3u];
    machine.SetPaletteRegister(i, EgaColourCode(rgb[0], rgb[1], rgb[2]));
  }
}

void LoadTrailerPalette(pc::Machine& machine, const std::array<uint8_t, kTrailerSize>& trailer) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = &trailer[1 + static_cast<size_t>(i) * 3];
    machine.SetDac(static_cast<uint8_t>(i),
                   pc::Rgb6{static_cast<uint8_t>(rgb[0] / 4), static_cast<uint8_t>(rgb[1] / 4),
                            static_cast<uint8_t>(rgb[2] / 4)});
  }
}

// How a composed pixel value below 256 shows in the mode: 0 dark and all
// others light in a two-colour mode, else the value within the mode's
// mask.
struct PixelMap {
  PixelMap(bool two_colour, uint8_t mask) {
    for (unsigned v = 0; v < 256; ++v) {
      shown[v] = two_colour ? uint8_t{v != 0} : static_cast<uint8_t>(v & mask);
    }
  }
  // True when every value below 2 to the power of `bits` shows as itself.
  bool Identity(int bits) const {
    const unsigned count = bits >= 8 ? 256u : 1u << bits;
    for (unsigned v = 0; v < count; ++v) {
      if (shown[v] != v) {
        return false;
      }
    }
    return true;
  }
  void Apply(std::span<uint8_t> pixels) const {
    for (uint8_t& p : pixels) {
      p = shown[p];
    }
  }
  std::array<uint8_t, 256> shown{};
};

// Decodes the image data after the header onto `screen`.
int16_t Decode(pc::Machine& machine, RunDecoder& data, const Header& header, pc::Surface screen) {
  const size_t bits = static_cast<size_t>(header.bits);
  const size_t line_bytes = static_cast<size_t>(header.bytes_per_line);
  // Pixels of a row that a plane line holds and the screen shows.
  const size_t in_line = line_bytes * 8 / bits;
  const size_t visible =
      std::min({static_cast<size_t>(header.width), static_cast<size_t>(screen.width), in_line});
  const size_t used_bytes = (visible * bits + 7) / 8;
  const int rows = std::min(header.height, screen.height);

  const pc::ModeInfo& mode = machine.Mode();
  const bool two_colour = mode.colours == 2;
  const uint8_t mask = ColourMask(mode.colours, mode.bios_mode);
  const PixelMap map(two_colour, mask);
  const auto row_at = [&](int y) {
    return std::span<uint8_t>(screen.pixels + static_cast<ptrdiff_t>(y) * screen.pitch, visible);
  };

  if (header.planes == 1 && header.bits == 8) {
    // One byte a pixel: decoded straight into the screen row.
    const bool as_is = map.Identity(8);
    for (int y = 0; y < rows; ++y) {
      const std::span<uint8_t> row = row_at(y);
      const size_t got = data.Fill(row);
      std::fill(row.begin() + static_cast<std::ptrdiff_t>(got), row.end(), uint8_t{0});
      const bool ended = got < visible || !data.Skip(line_bytes - visible);
      if (!as_is) {
        map.Apply(row.first(got));
      }
      machine.Charge(visible);
      if (ended) {
        return pcx_status::kTruncated;
      }
    }
    return pcx_status::kDone;
  }

  std::vector<uint8_t> line(used_bytes);
  if (header.bits == 1 && header.planes <= 8) {
    // Planes of one bit: each plane line is spread eight pixels a byte into
    // pixel bytes, which then go onto the screen row.
    const bool as_is = map.Identity(header.planes);
    std::vector<uint8_t> pixels(used_bytes * 8);
    for (int y = 0; y < rows; ++y) {
      bool ended = false;
      for (int p = 0; p < header.planes && !ended; ++p) {
        const size_t got = data.Fill(line);
        std::fill(line.begin() + static_cast<std::ptrdiff_t>(got), line.end(), uint8_t{0});
        ended = got < used_bytes || !data.Skip(line_bytes - used_bytes);
        SpreadPlane(line, p, pixels);
      }
      const std::span<uint8_t> row = row_at(y);
      std::copy_n(pixels.begin(), visible, row.begin());
      if (!as_is) {
        map.Apply(row);
      }
      machine.Charge(visible);
      if (ended) {
        return pcx_status::kTruncated;
      }
    }
    return pcx_status::kDone;
  }

  std::vector<uint32_t> values(visible);
  for (int y = 0; y < rows; ++y) {
    std::fill(values.begin(), values.end(), 0u);
    bool ended = false;
    for (int p = 0; p < header.planes && !ended; ++p) {
      const size_t got = data.Fill(line);
      std::fill(line.begin() + static_cast<std::ptrdiff_t>(got), line.end(), uint8_t{0});
      ended = got < used_bytes || !data.Skip(line_bytes - used_bytes);
      ComposePlane(line, header.bits, p, values);
    }
    uint8_t* row = row_at(y).data();
    for (size_t x = 0; x < visible; ++x) {
      row[x] = two_colour ? uint8_t{values[x] != 0} : static_cast<uint8_t>(values[x] & mask);
    }
    machine.Charge(visible);
    if (ended) {
      return pcx_status::kTruncated;
    }
  }
  return pcx_status::kDone;
}

}  // namespace

uint8_t EgaColourCode(uint8_t red, uint8_t green, uint8_t blue) {
  // Level 0 to 3 is the component / 64: bit 1 is the two-thirds primary,
  // bit 0 the one-third secondary.
  const auto level = [](uint8_t c) { return static_cast<unsigned>(c / 64); };
  const unsigned r = level(red);
  const unsigned g = level(green);
  const unsigned b = level(blue);
  return static_cast<uint8_t>(((r >> 1) << 2) | ((g >> 1) << 1) | (b >> 1) | ((r & 1) << 5) |
                              ((g & 1) << 4) | ((b & 1) << 3));
}

void pcxinfo(pc::Machine& machine, std::string_view file, int16_t* hdpi, int16_t* vdpi,
             int16_t* colours, int16_t* planes, int16_t* width, int16_t* height, int16_t* status) {
  DosFile pcx(machine);
  std::array<uint8_t, kHeaderSize> h{};
  *status = OpenPcx(pcx, DosName(file), &h);
  pcx.Close();
  if (*status != pcx_status::kDone) {
    return;
  }
  const std::span<const uint8_t, kHeaderSize> view(h);
  const int power = h[3] * h[65];
  *hdpi = static_cast<int16_t>(Word(view, 12));
  *vdpi = static_cast<int16_t>(Word(view, 14));
  *colours = power < 16 ? static_cast<int16_t>(1u << power) : int16_t{0};
  *planes = h[65];
  *width = static_cast<int16_t>(Word(view, 8) - Word(view, 4) + 1);
  *height = static_cast<int16_t>(Word(view, 10) - Word(view, 6) + 1);
}

void loadpcx(pc::Machine& machine, std::string_view file, int16_t* status) {
  const std::string name = DosName(file);
  DosFile pcx(machine);
  std::array<uint8_t, kHeaderSize> raw{};
  *status = OpenPcx(pcx, name, &raw);
  if (*status != pcx_status::kDone) {
    return;
  }
  const Header header = ParseHeader(raw);
  const int power = header.bits * header.planes;

  int16_t palette_status = pcx_status::kDone;
  if (power == 4 && header.version >= 2) {
    LoadHeaderPalette(machine, header);
  } else if (power == 8) {
    std::array<uint8_t, kTrailerSize> trailer{};
    if (ReadTrailer(pcx, &trailer)) {
      LoadTrailerPalette(machine, trailer);
    } else {
      palette_status = pcx_status::kNoPalette;
    }
    if (!pcx.Seek(static_cast<int32_t>(kHeaderSize), 0, nullptr)) {
      *status = pcx_status::kTruncated;
      return;
    }
  }

  if (header.bits == 0 || header.planes == 0 || header.bytes_per_line == 0 || header.width <= 0 ||
      header.height <= 0) {
    *status = pcx_status::kUnsupported;
    return;
  }
  const pc::Surface screen = machine.Graphics();
  if (screen.width <= 0 || screen.height <= 0 || screen.pixels == nullptr) {
    *status = palette_status;  // a text mode: nothing to draw
    return;
  }
  RunDecoder data(pcx, header.rle);
  const int16_t decoded = Decode(machine, data, header, screen);
  *status = decoded != pcx_status::kDone ? decoded : palette_status;
}

}  // namespace asmkit
