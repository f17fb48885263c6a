// PSF console fonts (version 1 and 2, gzip-compressed or plain) as the 8 x 16
// text-mode font. When the file carries a Unicode table, glyphs are placed
// by the Unicode of each code-page-437 byte, so a font in another order
// still shows the PC's characters; without one, glyph N is byte N.
#include "screen/font.h"

#ifndef VORTELLE_NO_ZLIB
#include <zlib.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "pc/files.h"

namespace screen {
namespace {

// Turns a PSF file into the 256 glyphs that text rendering indexes by character byte. Font::Load
// reads the whole file into memory through ReadWhole, takes the glyph count, height and offsets
// from whichever header matches, and checks them against the file's size. If the file has a
// Unicode table, one of the two table readers flattens it into pairs of character and glyph. The
// last loop looks up each byte's character in those pairs and copies the glyph rows. The checks
// have to come before the table and glyph reads, which index the data without further tests of
// their own against a false header.
constexpr size_t kMaxFileBytes = 4u << 20;
constexpr int kMaxHeight = 64;

constexpr std::array<uint8_t, 2> kPsf1Magic = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02 | 0x04;
constexpr std::array<uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;

// Reads a little-endian value on any host. The caller makes sure that at + 3 lies inside the data;
// Load does so by asking for 32 bytes before it reads a PSF2 header. Each byte is widened before
// its shift, so a high byte of 80h or more does not overflow a signed int.
uint32_t Le32(const std::vector<uint8_t>& data, size_t at) {
  return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
         static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

// The font file opened to read, or -1 and *error.
int OpenFont(const std::string& path, std::string* error) {
  const int fd = pc::OpenInput(path);
  // Tested before the general failure, so that errno is consulted only for the latter.
  if (fd == pc::kNotRegularFile) {
    *error = "cannot open font " + path + ": it is no regular file";
  } else if (fd < 0) {
    *error = "cannot open font " + path + ": " + std::strerror(errno);
  }
  return fd;
}

#ifndef VORTELLE_NO_ZLIB
bool ReadWhole(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
  const int fd = OpenFont(path, error);
  if (fd < 0) {
    return false;
  }
  // On success the gzFile owns fd and gzclose closes both; only when gzdopen fails must fd be
  // closed here. zlib passes a file without a gzip header through unchanged, so plain fonts take
  // the same path.
  gzFile file = gzdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    *error = "cannot open font " + path + ": " + std::strerror(errno);
    return false;
  }
  std::array<uint8_t, 16384> chunk{};
  while (true) {
    const int got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) {
      int code = 0;
      // The message belongs to the gzFile, so it is copied into *error before gzclose frees it.
      const char* message = gzerror(file, &code);
      *error = "cannot read font " + path + ": " + (message != nullptr ? message : "read error");
      gzclose(file);
      return false;
    }
    if (got == 0) {
      break;
    }
    data->insert(data->end(), chunk.begin(), chunk.begin() + got);
    // The limit counts unpacked bytes, so a small compressed file cannot grow without bound in
    // memory.
    if (data->size() > kMaxFileBytes) {
      *error = "font " + path + " is too large to be a console font";
      gzclose(file);
      return false;
    }
  }
  gzclose(file);
  return true;
}
#else
// A build without zlib (the browser's) reads plain font files only.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
  const int fd = OpenFont(path, error);
  if (fd < 0) {
    return false;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    *error = "cannot open font " + path + ": " + std::strerror(errno);
    return false;
  }
  std::array<uint8_t, 16384> chunk{};
  size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    data->insert(data->end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
    if (data->size() > kMaxFileBytes) {
      *error = "font " + path + " is too large to be a console font";
      std::fclose(file);
      return false;
    }
  }
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and has
  // to be asked before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "cannot read font " + path;
    return false;
  }
  // 1Fh 8Bh opens a gzip file. Without this test Load would report a missing PSF signature, which
  // hides the real cause.
  if (data->size() >= 2 && (*data)[0] == 0x1F && (*data)[1] == 0x8B) {
    *error = "font " + path + " is gzip-compressed, which this build cannot read";
    return false;
  }
  return true;
}
#endif

// Glyph index of each Unicode character named in the table, as pairs.
struct TableEntry {
  char32_t ch;
  uint32_t glyph;
};

// Walks 16-bit little-endian values, with FFFFh ending the entry of one glyph. The bytes 41 00 FF
// FF 42 00 FF FF give U+0041 for glyph 0 and U+0042 for glyph 1. A table that stops early simply
// yields fewer pairs, and a glyph may have several.
void ReadPsf1Table(const std::vector<uint8_t>& data, size_t at, uint32_t count,
                   std::vector<TableEntry>* table) {
  uint32_t glyph = 0;
  bool in_sequence = false;
  for (; at + 1 < data.size() && glyph < count; at += 2) {
    const auto value = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    if (value == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (value == 0xFFFE) {
      in_sequence = true;  // combining sequences: not single characters
    } else if (!in_sequence) {
      table->push_back({value, glyph});
    }
  }
}

// Does the work of ReadPsf1Table for UTF-8 text with single-byte markers: FFh ends a glyph's entry
// and FEh starts a combining sequence.
void ReadPsf2Table(const std::vector<uint8_t>& data, size_t at, uint32_t count,
                   std::vector<TableEntry>* table) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  uint32_t glyph = 0;
  bool in_sequence = false;
  size_t pos = at;
  while (pos < text.size() && glyph < count) {
    const auto byte = static_cast<uint8_t>(text[pos]);
    // FFh and FEh never occur in UTF-8, so the markers can be tested before decoding.
    if (byte == 0xFF) {
      ++glyph;
      in_sequence = false;
      ++pos;
    } else if (byte == 0xFE) {
      in_sequence = true;
      ++pos;
    } else {
      // Characters of a sequence are decoded too, though not stored, because this call is what
      // moves pos on in this branch.
      std::optional<char32_t> ch = pc::DecodeUtf8(text, &pos);
      if (ch && !in_sequence) {
        table->push_back({*ch, glyph});
      }
    }
  }
}

}  // namespace

// Leaves *font untouched on failure, since it is first written after the last check.
bool Font::Load(const std::string& path, Font* font, std::string* error) {
  std::vector<uint8_t> data;
  if (!ReadWhole(path, &data, error)) {
    return false;
  }
  const std::string bad = "font " + path + " is not a usable PSF font: ";

  uint32_t count = 0;
  uint32_t height = 0;
  uint32_t width = 8;
  uint32_t glyph_bytes = 0;
  size_t glyphs_at = 0;
  bool has_table = false;
  bool psf2 = false;
  if (data.size() >= 4 && std::equal(kPsf1Magic.begin(), kPsf1Magic.end(), data.begin())) {
    const uint8_t mode = data[2];
    count = (mode & kPsf1Mode512) != 0 ? 512 : 256;
    height = data[3];
    glyph_bytes = height;
    glyphs_at = 4;
    has_table = (mode & kPsf1ModeHasTable) != 0;
  } else if (data.size() >= 32 && std::equal(kPsf2Magic.begin(), kPsf2Magic.end(), data.begin())) {
    psf2 = true;
    const uint32_t header_size = Le32(data, 8);
    const uint32_t flags = Le32(data, 12);
    count = Le32(data, 16);
    glyph_bytes = Le32(data, 20);
    height = Le32(data, 24);
    width = Le32(data, 28);
    // The upper bound also keeps data.size() - glyphs_at from wrapping below zero in the
    // truncation check.
    if (header_size < 32 || header_size > data.size()) {
      *error = bad + "bad header size";
      return false;
    }
    glyphs_at = header_size;
    has_table = (flags & kPsf2HasTable) != 0;
    // A width of at most 8 means one byte a row, which the copy at the end relies on.
    if (width == 0 || width > 8) {
      *error = bad + "glyphs are " + std::to_string(width) + " pixels wide, not 8";
      return false;
    }
    // An unusable height is left to the check below, which names it in its own message.
    if (height != 0 && height <= kMaxHeight && glyph_bytes != height) {
      *error = bad + "glyph size does not match its height";
      return false;
    }
  } else {
    *error = bad + "no PSF signature";
    return false;
  }
  // Also rules out glyph_bytes of 0, by which the truncation check divides: both formats have
  // glyph_bytes equal to height once this has passed.
  if (height == 0 || height > kMaxHeight) {
    *error = bad + "glyph height " + std::to_string(height);
    return false;
  }
  if (count < 256) {
    *error = bad + "only " + std::to_string(count) + " glyphs";
    return false;
  }
  // With 256 glyphs of 16 bytes after a 4-byte header, a file of 4100 bytes gives 4096 / 16 = 256
  // and passes, while 4099 bytes give 255 and fail.
  if (count > 65536 || (data.size() - glyphs_at) / glyph_bytes < count) {
    *error = bad + "file is truncated";
    return false;
  }

  std::vector<TableEntry> table;
  if (has_table) {
    const size_t table_at = glyphs_at + static_cast<size_t>(count) * glyph_bytes;
    if (psf2) {
      ReadPsf2Table(data, table_at, count, &table);
    } else {
      ReadPsf1Table(data, table_at, count, &table);
    }
  }

  font->height = static_cast<int>(height);
  font->glyphs.assign(256 * static_cast<size_t>(height), 0);
  for (int byte = 0; byte < 256; ++byte) {
    // A byte whose character is missing from the table keeps the glyph of its own number. When
    // several glyphs name the character, the first in the table wins.
    uint32_t glyph = static_cast<uint32_t>(byte);
    const char32_t want = pc::Cp437ToUnicode(static_cast<uint8_t>(byte));
    // 00h and 20h both show as a blank; any glyph for U+0020 serves.
    for (const TableEntry& entry : table) {
      if (entry.ch == want) {
        glyph = entry.glyph;
        break;
      }
    }
    // In range for either choice: table entries hold glyphs below count, and count is at least
    // 256.
    const uint8_t* source = data.data() + glyphs_at + static_cast<size_t>(glyph) * glyph_bytes;
    std::memcpy(font->glyphs.data() + static_cast<size_t>(byte) * height, source, height);
  }
  return true;
}

}  // namespace screen
