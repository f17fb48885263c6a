#include "vort/svgakit/svgakit.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace svgakit {

namespace {

constexpr size_t kChunk = 64 * 1024;

gfx::PixelOp OpOf(int16_t operation) {
  switch (operation) {
    case kOpXor:
      return gfx::PixelOp::Xor;
    case kOpAnd:
      return gfx::PixelOp::And;
    case kOpOr:
      return gfx::PixelOp::Or;
    default:
      return gfx::PixelOp::Set;
  }
}

// An open DOS file that closes itself.
class File {
 public:
  explicit File(pc::Machine& m) : m_(m) {}
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Open(std::string_view name) { return Done(m_.Open(name, pc::Access::Read, &handle_)); }
  bool Create(std::string_view name) { return Done(m_.Create(name, &handle_)); }
  // A file with no name yet, beside `name`; KeepAs gives it the place of
  // `name` and closes it.
  bool CreateUnnamed(std::string_view name) { return Done(m_.CreateUnnamed(name, &handle_)); }
  bool KeepAs(std::string_view name) {
    if (!open_) {
      return false;
    }
    open_ = false;
    return m_.KeepAs(handle_, name) == pc::dos_error::kNone;
  }
  // Bytes read into `buffer` (0 at the end or on an error).
  size_t Read(std::span<uint8_t> buffer) {
    uint32_t done = 0;
    if (m_.Read(handle_, buffer, &done) != pc::dos_error::kNone) {
      return 0;
    }
    return done;
  }
  // DOS AH=42h; false on an error (a position before the start included).
  bool Seek(int32_t offset, uint8_t origin) {
    uint32_t position = 0;
    return m_.Seek(handle_, offset, origin, &position) == pc::dos_error::kNone;
  }
  // Fills as much of `buffer` as the file holds.
  size_t ReadFull(std::span<uint8_t> buffer) {
    size_t got = 0;
    while (got < buffer.size()) {
      const size_t n = Read(buffer.subspan(got));
      if (n == 0) {
        break;
      }
      got += n;
    }
    return got;
  }
  // False unless every byte went out.
  bool Write(std::span<const uint8_t> data) {
    uint32_t done = 0;
    return m_.Write(handle_, data, &done) == pc::dos_error::kNone && done == data.size();
  }
  bool Close() {
    if (!open_) {
      return true;
    }
    open_ = false;
    return m_.Close(handle_) == pc::dos_error::kNone;
  }

 private:
  bool Done(uint16_t error) {
    open_ = error == pc::dos_error::kNone;
    return open_;
  }
  pc::Machine& m_;
  uint16_t handle_ = 0;
  bool open_ = false;
};

}  // namespace

// ---- hardware queries ---------------------------------------------------------

int16_t SvgaKit::KitCpuType() {
  return static_cast<int16_t>(m_.Hardware().cpu);
}

int16_t SvgaKit::KitChipset() {
  return static_cast<int16_t>(m_.Hardware().chipset);
}

int16_t SvgaKit::KitVideoMemory() {
  return static_cast<int16_t>(std::clamp(m_.Hardware().vram_kb, 0, 32767));
}

int16_t SvgaKit::KitMouseReset() {
  const pc::MachineConfig& hw = m_.Hardware();
  return hw.mouse ? static_cast<int16_t>(hw.mouse_buttons) : int16_t{0};
}

void SvgaKit::KitMouseInfo(int16_t* major, int16_t* minor, int16_t* type, int16_t* irq) {
  const pc::MachineConfig& hw = m_.Hardware();
  *major = static_cast<int16_t>(hw.mouse_major);
  *minor = static_cast<int16_t>(hw.mouse_minor);
  *type = static_cast<int16_t>(hw.mouse_type);
  *irq = static_cast<int16_t>(hw.mouse_irq);
}

int16_t SvgaKit::KitJoystick() {
  return static_cast<int16_t>(m_.Hardware().joystick);
}

int16_t SvgaKit::KitXmsInfo(int16_t* kb, int16_t* handles) {
  const pc::MachineConfig& hw = m_.Hardware();
  if (!hw.xms) {
    *kb = 0;
    *handles = 0;
    return 0;
  }
  // The driver answers in a 16-bit register.
  *kb = static_cast<int16_t>(static_cast<uint16_t>(std::min<uint32_t>(hw.xms_kb, 65535)));
  *handles = static_cast<int16_t>(hw.xms_handles);
  return 1;
}

// ---- modes --------------------------------------------------------------------

int16_t SvgaKit::TakeMode(bool took, int width, int height) {
  if (!took) {
    return 0;
  }
  max_x_ = static_cast<int16_t>(width - 1);
  max_y_ = static_cast<int16_t>(height - 1);
  viewport_ = gfx::Rect{0, 0, max_x_, max_y_};
  return 1;
}

void SvgaKit::KitTextMode() {
  KitSetVideoMode(3);
}

int16_t SvgaKit::KitMode320x200() {
  m_.SetVideoMode(0x13);
  const pc::ModeInfo& mode = m_.Mode();
  const bool took = mode.kind == pc::ModeKind::Graphics && mode.width == 320 &&
                    mode.height == 200 && mode.colours == 256;
  return TakeMode(took, 320, 200);
}

int16_t SvgaKit::KitMode640x400() {
  return TakeMode(m_.SetVesaMode(0x100), 640, 400);
}
int16_t SvgaKit::KitMode640x480() {
  return TakeMode(m_.SetVesaMode(0x101), 640, 480);
}
int16_t SvgaKit::KitMode800x600() {
  return TakeMode(m_.SetVesaMode(0x103), 800, 600);
}
int16_t SvgaKit::KitMode1024x768() {
  return TakeMode(m_.SetVesaMode(0x105), 1024, 768);
}
int16_t SvgaKit::KitMode1280x1024() {
  return TakeMode(m_.SetVesaMode(0x107), 1280, 1024);
}

int16_t SvgaKit::KitGetVideoMode() {
  return m_.VideoMode();
}

void SvgaKit::KitSetVideoMode(int16_t mode) {
  m_.SetVideoMode(static_cast<uint8_t>(mode));
  max_x_ = 0;
  max_y_ = 0;
  viewport_ = gfx::Rect{};
}

int16_t SvgaKit::KitSetViewport(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (x1 < 0 || x1 > x2 || x2 > max_x_ || y1 < 0 || y1 > y2 || y2 > max_y_) {
    return 0;
  }
  viewport_ = gfx::Rect{x1, y1, x2, y2};
  return 1;
}

void SvgaKit::KitSetPalette(std::span<const uint8_t, 768> palette, int16_t first, int16_t last) {
  first = std::max<int16_t>(first, 0);
  last = std::min<int16_t>(last, 255);
  for (int i = first; i <= last; ++i) {
    const size_t at = static_cast<size_t>(3 * i);
    // The DAC keeps six bits of each component.
    m_.SetDac(static_cast<uint8_t>(i), pc::Rgb6{static_cast<uint8_t>(palette[at] & 0x3F),
                                                static_cast<uint8_t>(palette[at + 1] & 0x3F),
                                                static_cast<uint8_t>(palette[at + 2] & 0x3F)});
  }
}

// ---- drawing ------------------------------------------------------------------

gfx::Canvas SvgaKit::Screen() {
  if (m_.ModeGeneration() != generation_) {
    generation_ = m_.ModeGeneration();
    screen_ = gfx::CanvasOf(m_.Graphics());
  }
  return screen_;
}

void SvgaKit::KitLine(int16_t operation, int16_t colour, int16_t x1, int16_t y1, int16_t x2,
                      int16_t y2) {
  const uint64_t n = gfx::DrawLine(Screen(), viewport_, x1, y1, x2, y2, OpOf(operation),
                                   static_cast<uint8_t>(colour));
  if (n != 0) {
    m_.Charge(n);
  }
}

void SvgaKit::KitShadedLine(int16_t bits, int16_t colour, int16_t x1, int16_t y1, int16_t x2,
                            int16_t y2) {
  const uint64_t n = gfx::DrawWuLine(Screen(), viewport_, x1, y1, x2, y2,
                                     static_cast<uint8_t>(colour), std::clamp<int>(bits, 0, 6));
  if (n != 0) {
    m_.Charge(n);
  }
}

// ---- PCX files ----------------------------------------------------------------

namespace {

// Opens `name` and reads its header: 1 with *header set, 0 when it cannot
// be opened, or the header check's fault.
int16_t OpenPcx(File& file, std::string_view name, PcxHeader* header) {
  if (!file.Open(name)) {
    return 0;
  }
  std::array<uint8_t, kPcxHeaderSize> head{};
  const size_t got = file.ReadFull(head);
  *header = ParsePcxHeader(std::span<const uint8_t>(head.data(), got));
  return CheckPcxHeader(*header);
}

}  // namespace

int16_t SvgaKit::KitPcxInfo(std::string_view name, int16_t* width, int16_t* height,
                            int16_t* colours, Palette* palette) {
  // The header, then the last 769 bytes (which may overlap it in a short
  // file), read where they stand.
  File file(m_);
  PcxHeader header;
  if (const int16_t check = OpenPcx(file, name, &header); check != 1) {
    return check;
  }
  std::array<uint8_t, kPcxTrailerSize> tail{};
  if (!file.Seek(-static_cast<int32_t>(kPcxTrailerSize), 2) || file.ReadFull(tail) != tail.size() ||
      tail[0] != kPcxPaletteMark) {
    return -3;  // shorter than a trailer, or no mark
  }
  file.Close();
  *width = static_cast<int16_t>(header.Width());
  *height = static_cast<int16_t>(header.Height());
  *colours = static_cast<int16_t>(1 << header.bits_per_pixel);
  std::copy(tail.begin() + 1, tail.end(), palette->begin());
  return 1;
}

int16_t SvgaKit::KitPcxShow(int16_t operation, int16_t x, int16_t y, std::string_view name) {
  File file(m_);
  PcxHeader header;
  if (const int16_t check = OpenPcx(file, name, &header); check != 1) {
    return check;
  }
  PcxDecoder decoder(header, Screen(), viewport_, x, y);
  const gfx::PixelOp op = OpOf(operation);
  std::vector<uint8_t> chunk(kChunk);
  while (!decoder.Done()) {
    const size_t n = file.Read(chunk);
    if (n == 0) {
      break;  // a short file leaves the rest of the picture undrawn
    }
    std::span<const uint8_t> data(chunk.data(), n);
    while (!data.empty() && !decoder.Done()) {
      uint64_t shown = 0;
      data = data.subspan(decoder.Feed(data, op, &shown));
      if (shown != 0) {
        m_.Charge(shown);
      }
    }
  }
  return 1;
}

int16_t SvgaKit::KitPcxSave(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view name) {
  const gfx::Rect& v = viewport_;
  if (x1 >= x2 || y1 >= y2 || gfx::IsEmpty(v) || x1 < v.x1 || y1 < v.y1 || x2 > v.x2 || y2 > v.y2) {
    return -1;
  }
  const gfx::Canvas screen = Screen();
  if (screen.pixels == nullptr || x2 >= screen.width || y2 >= screen.height) {
    return -1;
  }
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  // The picture goes to a file with no name, which then takes the place of
  // `name` in one step: at every moment `name` is the old whole file or the
  // new one, and a run that ends on the way leaves nothing behind.
  File file(m_);
  if (!file.CreateUnnamed(name)) {
    return 0;
  }
  const auto header = MakePcxHeader(width, height, screen.width, screen.height);
  std::vector<uint8_t> out(header.begin(), header.end());
  out.reserve(kChunk + 4 * static_cast<size_t>(width));
  std::vector<uint8_t> row(static_cast<size_t>(width + (width & 1)), 0);
  bool whole = true;
  for (int r = 0; r < height && whole; ++r) {
    const uint8_t* from = screen.pixels + static_cast<ptrdiff_t>(y1 + r) * screen.pitch + x1;
    std::copy_n(from, width, row.begin());
    EncodePcxRow(row, &out);
    if (out.size() >= kChunk) {
      whole = file.Write(out);
      out.clear();
    }
  }
  if (whole) {
    out.push_back(kPcxPaletteMark);
    for (int i = 0; i < 256; ++i) {
      const pc::Rgb6 c = m_.Dac(static_cast<uint8_t>(i));
      out.push_back(static_cast<uint8_t>(c.r * 4));
      out.push_back(static_cast<uint8_t>(c.g * 4));
      out.push_back(static_cast<uint8_t>(c.b * 4));
    }
    whole = file.Write(out);
  }
  if (!whole || !file.KeepAs(name)) {
    return 0;  // the file with no name goes as it closes
  }
  return 1;
}

}  // namespace svgakit
