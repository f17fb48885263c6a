// Screen snapshots by file extension.
#include "screen/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "pc/files.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "screen/png.h"
#include "screen/render.h"

namespace screen {
namespace {

// Returns the extension with its dot, in lower case: "out/SHOT.PNG" gives ".png". A dot before the
// last slash belongs to a directory, so "a.b/shot" has no extension.
std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "";
  }
  std::string ext = path.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return ext;
}

bool WriteFile(const std::string& path, std::string_view data, std::string* error) {
  const int fd = pc::OpenOutput(path, O_CREAT | O_TRUNC);
  if (fd < 0) {
    *error = pc::OutputError(path, errno);
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    // One call may take only part of the data, so the loop goes on from `done` until all of it is
    // written. A signal that interrupts the call is no failure and the same piece is tried again.
    const int64_t n = pc::WriteSome(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A result of 0 sets no errno and would loop for ever if retried, so it is reported as a full
    // disk.
    if (n <= 0) {
      *error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      // The message is built before this call, because close may change errno.
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close, so success is not claimed before it
  // returns 0.
  if (close(fd) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// One byte per cell in code page 437, so byte n is column n. The string may contain zero bytes, so
// use its size and not a C string length.
std::string RowBytes(const pc::Machine& machine, int row) {
  std::string bytes;
  for (int column = 0; column < machine.TextColumns(); ++column) {
    bytes += static_cast<char>(machine.Cell(row, column).ch);
  }
  return bytes;
}

void AppendJsonString(std::string_view utf8, std::string* out) {
  *out += '"';
  for (char c : utf8) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // the test for control characters below. As unsigned they are 0x80 or more and are copied
    // unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      *out += escape;
    } else {
      *out += c;
    }
  }
  *out += '"';
}

std::string TextSnapshot(const pc::Machine& machine) {
  std::string out;
  for (int row = 0; row < machine.TextRows(); ++row) {
    std::string bytes = RowBytes(machine, row);
    // Trims spaces and zero bytes at the end of the row, before conversion while a cell is still
    // one byte. An empty row still yields its newline, so line numbers match screen rows.
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) {
      bytes.pop_back();
    }
    out += pc::Cp437ToUtf8(bytes);
    out += '\n';
  }
  return out;
}

std::string JsonSnapshot(const pc::Machine& machine) {
  const pc::ModeInfo& mode = machine.Mode();
  std::string out = "{\"mode\": ";
  AppendJsonString(mode.name, &out);
  if (mode.kind == pc::ModeKind::Text) {
    const pc::CursorState cursor = machine.Cursor();
    int first = 0;
    int last = 0;
    // A cursor placed outside the text area is reported as not visible whatever its shape. `first`
    // and `last` are filled only because CursorScanLines needs them.
    const bool visible = cursor.row < machine.TextRows() && cursor.column < machine.TextColumns() &&
                         CursorScanLines(cursor, mode.bios_mode == 7, &first, &last);
    out += ", \"columns\": " + std::to_string(machine.TextColumns());
    out += ", \"rows\": " + std::to_string(machine.TextRows());
    out += ", \"cursor\": {\"row\": " + std::to_string(cursor.row) +
           ", \"column\": " + std::to_string(cursor.column) +
           ", \"visible\": " + (visible ? "true" : "false") + "}";
    out += ",\n \"text\": [";
    for (int row = 0; row < machine.TextRows(); ++row) {
      out += row == 0 ? "\n  " : ",\n  ";
      // Rows are not trimmed here, unlike in TextSnapshot, so the text keeps a character for each
      // cell to set beside the attributes.
      AppendJsonString(pc::Cp437ToUtf8(RowBytes(machine, row)), &out);
    }
    out += "],\n \"attributes\": [";
    static constexpr char kHex[] = "0123456789abcdef";
    for (int row = 0; row < machine.TextRows(); ++row) {
      out += row == 0 ? "\n  \"" : ",\n  \"";
      for (int column = 0; column < machine.TextColumns(); ++column) {
        const uint8_t attr = machine.Cell(row, column).attr;
        // Two digits per cell, high half first: attribute 0x1f at column c is "1f" at offset 2 * c
        // of its row.
        out += kHex[attr >> 4];
        out += kHex[attr & 0x0F];
      }
      out += '"';
    }
    out += "]}\n";
    return out;
  }
  out += ", \"width\": " + std::to_string(mode.width);
  out += ", \"height\": " + std::to_string(mode.height);
  out += ", \"colours\": " + std::to_string(mode.colours);
  out += ",\n \"palette\": [";
  for (int i = 0; i < mode.colours; ++i) {
    // 640 x 350 monochrome: colour i is planes 0 and 2 of the pixel value.
    const int value = mode.bios_mode == 0x0F ? (i & 1) | ((i & 2) << 1) : i;
    // For 640 x 350 monochrome the colours 0, 1, 2, 3 are looked up as 0, 1, 4, 5. PgmSnapshot
    // applies the reverse mapping, so a pixel value in the .pgm is an index into this palette.
    const auto rgb = machine.ShownColour(static_cast<uint8_t>(value));
    out += i == 0 ? "" : ", ";
    out += i % 8 == 0 ? "\n  " : "";
    out += "[" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " +
           std::to_string(rgb[2]) + "]";
  }
  out += "]}\n";
  return out;
}

// Writes colour numbers, not shades of grey, one byte a pixel as a maximum of 255 allows. It reads
// width * height bytes from Pixels(), so it must be called in a graphics mode, which WriteSnapshot
// checks first.
std::string PgmSnapshot(const pc::Machine& machine) {
  const pc::ModeInfo& mode = machine.Mode();
  std::string out =
      "P5\n" + std::to_string(mode.width) + " " + std::to_string(mode.height) + "\n255\n";
  const size_t count = static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height);
  const uint8_t* pixels = machine.Pixels();
  const bool ega_mono = mode.bios_mode == 0x0F;
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t v = pixels[i];
    if (ega_mono) {
      // Gathers planes 0 and 2 into two adjacent bits: 5 becomes 1 | 2 = 3 and 4 becomes 2.
      v = static_cast<uint8_t>((v & 1) | ((v >> 1) & 2));
    }
    out += static_cast<char>(v);
  }
  return out;
}

}  // namespace

bool WriteSnapshot(const pc::Machine& machine, const std::string& path, std::string* error) {
  const std::string ext = Extension(path);
  const bool text = !machine.InGraphicsMode();
  if (ext == ".txt") {
    // Formats that do not fit the mode are refused before WriteFile runs, so an existing file at
    // the path is not truncated for them.
    if (!text) {
      *error = path + ": a .txt snapshot needs a text mode (the screen is in mode " +
               machine.Mode().name + ")";
      return false;
    }
    return WriteFile(path, TextSnapshot(machine), error);
  }
  if (ext == ".json") {
    return WriteFile(path, JsonSnapshot(machine), error);
  }
  if (ext == ".pgm") {
    if (text) {
      *error = path + ": a .pgm snapshot needs a graphics mode (the screen is in mode " +
               machine.Mode().name + ")";
      return false;
    }
    return WriteFile(path, PgmSnapshot(machine), error);
  }
  if (ext == ".png") {
    Font font;  // graphics modes draw no glyphs
    if (text) {
      std::string why;
      if (!Font::Load(machine.settings().font_path, &font, &why)) {
        *error = "cannot load the font: " + why;
        return false;
      }
    }
    Frame frame;
    // Blinking text and the cursor are drawn in their shown phase, so the picture does not depend
    // on when it is taken.
    RenderFrame(machine, font, true, &frame);
    const std::vector<uint8_t> png = EncodePng(frame);
    // An empty result means encoding failed; testing it here, before the file is opened, avoids
    // leaving an empty .png behind.
    if (png.empty()) {
      *error = path + ": cannot compress the picture";
      return false;
    }
    return WriteFile(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                     error);
  }
  *error = path + ": unknown snapshot format (.txt, .json, .pgm or .png)";
  return false;
}

void WriteEndSnapshot(const pc::Machine& machine) {
  const std::string& path = machine.settings().snapshot;
  if (path.empty()) {
    return;
  }
  std::string error;
  // Each failing path of WriteSnapshot sets `error`, so the warning has a reason to print.
  if (!WriteSnapshot(machine, path, &error)) {
    pc::Warn("VORTELLE_SNAPSHOT: " + error);
  }
}

}  // namespace screen
