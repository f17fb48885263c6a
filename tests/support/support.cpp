/*
 * Helpers shared by the tests: temporary directories, machine settings built from a short spec,
 * the text screen read as strings, decoders for snapshot files, and a runner for child processes.
 * The decoders return false with a message in *error, TempDir and MakeSettings throw, and
 * RunProcess describes a failed start in the result's err. JSON is first read into a tree of Json
 * values, from which ParseSnapshotJson picks its fields. RunProcess and the making of temporary
 * directories exist once for Windows and once for POSIX, and callers rely on both behaving alike.
 */
#include "tests/support/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#ifdef _WIN32
#include <thread>

#include "platform/win32_text.h"
#else
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "pc/cp437.h"

#ifndef _WIN32
// POSIX leaves this declaration to the program. RunProcess copies the child's environment from it.
extern char** environ;
#endif

namespace support {
namespace {

#ifdef _WIN32
// Windows has no symbolic links to step over here.
int lstat(const char* path, struct stat* st) {
  return stat(path, st);
}
// Ignores the mode so that MakeDirectory can make the same call on both platforms. The :: is
// needed because plain mkdir would find this function and not the runtime's.
int mkdir(const char* path, int) {
  return ::mkdir(path);
}
#endif

// Deletes depth first, since rmdir refuses a directory that still has entries. It is best effort:
// a missing path is no error, and failed deletions are passed over.
void RemoveTree(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a directory is unlinked and the directory
  // it points to keeps its contents.
  if (lstat(path.c_str(), &st) != 0) {
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        // Following "." would recurse into the same directory again, and ".." would climb out of
        // the tree being deleted.
        if (name != "." && name != "..") {
          RemoveTree(path + "/" + name);
        }
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// ---- a small JSON reader ----------------------------------------------------

struct Json {
  // The type tells which member below holds the value; the others keep their defaults. A default
  // Json is null, which is also what operator[] on an object creates for an absent key.
  enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;
};

// A recursive descent reader. at_ is the shared position: a successful read leaves it just past
// what was consumed, and after a failure it gives the offset in the message. The text is not
// copied, so it has to outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Accepts one value with blanks around it. For "{} x" the value ends at offset 2, the blank is
  // skipped, and the error names offset 3. On failure *value may be partly filled.
  bool ReadDocument(Json* value, std::string* error) {
    if (!ReadValue(value, 0)) {
      *error = error_ + " at offset " + std::to_string(at_);
      return false;
    }
    SkipBlanks();
    if (at_ != text_.size()) {
      *error = "text after the JSON value at offset " + std::to_string(at_);
      return false;
    }
    return true;
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Returns false so that callers can write "return Fail(...)". Outer levels pass a nested failure
  // on without calling this again, so the innermost message survives.
  bool Fail(const char* what) {
    error_ = what;
    return false;
  }
  // Moves at_ only on a full match, so words can be tried one after another. Near the end substr
  // gives a shorter piece, which compares unequal.
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  // Chooses by the first character after blanks. *value has to be a default Json, because some
  // branches set only the type or nothing at all.
  bool ReadValue(Json* value, int depth) {
    // Bounds the recursion, and so the stack, on deeply nested input. The outermost value has
    // depth 0, so 65 nested arrays are accepted and a value inside the 65th is refused.
    if (depth > 64) {
      return Fail("nesting too deep");
    }
    SkipBlanks();
    if (at_ >= text_.size()) {
      return Fail("unexpected end");
    }
    const char c = text_[at_];
    if (c == '{') {
      value->type = Json::Type::Object;
      ++at_;
      SkipBlanks();
      // The empty object is handled ahead of the loop because the loop insists on a key. For the
      // same reason a comma before the closing brace is an error.
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return true;
      }
      while (true) {
        SkipBlanks();
        Json key;
        // ReadString steps over the opening quote without looking at it, so the quote has to be
        // checked first.
        if (at_ >= text_.size() || text_[at_] != '"' || !ReadString(&key.string)) {
          return Fail("expected a key");
        }
        SkipBlanks();
        if (at_ >= text_.size() || text_[at_] != ':') {
          return Fail("expected ':'");
        }
        ++at_;
        Json member;
        if (!ReadValue(&member, depth + 1)) {
          return false;
        }
        // A key that occurs twice keeps its later value.
        value->object[key.string] = std::move(member);
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < text_.size() && text_[at_] == '}') {
          ++at_;
          return true;
        }
        return Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      value->type = Json::Type::Array;
      ++at_;
      SkipBlanks();
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return true;
      }
      while (true) {
        // A new element per pass, since the one before was moved from and ReadValue expects
        // defaults.
        Json element;
        if (!ReadValue(&element, depth + 1)) {
          return false;
        }
        value->array.push_back(std::move(element));
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < text_.size() && text_[at_] == ']') {
          ++at_;
          return true;
        }
        return Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      value->type = Json::Type::String;
      // ReadString does not set a message itself, so its callers supply one.
      return ReadString(&value->string) || Fail("bad string");
    }
    if (Literal("true")) {
      value->type = Json::Type::Bool;
      value->boolean = true;
      return true;
    }
    // boolean is false by default, so setting the type is enough; null below needs no assignment
    // at all.
    if (Literal("false")) {
      value->type = Json::Type::Bool;
      return true;
    }
    if (Literal("null")) {
      return true;
    }
    const size_t start = at_;
    while (at_ < text_.size() && std::strchr("+-0123456789.eE", text_[at_]) != nullptr) {
      ++at_;
    }
    // No number character was found, so this character cannot start a value.
    if (start == at_) {
      return Fail("unexpected character");
    }
    value->type = Json::Type::Number;
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    value->number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  // Reads four hex digits, highest first, shifting by 4 bits per digit: "00e9" goes through 0, 0,
  // 0xE and ends as 0xE9.
  bool Hex4(uint32_t* v) {
    // One check for the four digits lets the loop index without further tests.
    if (at_ + 4 > text_.size()) {
      return false;
    }
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      *v <<= 4;
      if (h >= '0' && h <= '9') {
        *v |= static_cast<uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        *v |= static_cast<uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        *v |= static_cast<uint32_t>(h - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // Starts on the opening quote and ends just past the closing one, appending to *out. Bytes other
  // than escapes are copied as they are, so UTF-8 passes through. An unknown escape or a missing
  // closing quote gives false.
  bool ReadString(std::string* out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        return true;
      }
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= text_.size()) {
        return false;
      }
      const char e = text_[at_++];
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) {
            return false;
          }
          if (cp >= 0xD800 && cp < 0xDC00 && Literal("\\u")) {
            uint32_t low = 0;
            if (!Hex4(&low)) {
              return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          pc::AppendUtf8(static_cast<char32_t>(cp), out);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view text_;
  // Offset of the next unread byte. It must not pass text_.size(), because substr in Literal
  // throws beyond that.
  size_t at_ = 0;
  std::string error_;
};

// An absent key gives 0, and so does a member that is not a number, as number defaults to 0.
// Fractions are cut off.
int Int(const Json& object, const char* key) {
  auto it = object.object.find(key);
  return it == object.object.end() ? 0 : static_cast<int>(it->second.number);
}

#ifndef _WIN32
// Does a single read of up to 65536 bytes. RunProcess calls it when poll has reported the
// descriptor; a second read here could block while the child waits on its other pipe. False means
// end of file or an error.
bool ReadAll(int fd, std::string* out) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    out->append(buffer, static_cast<size_t>(n));
    return true;
  }
  return false;
}

// The monotonic clock is not moved when the system time is set, so a timeout keeps its length. 2 s
// and 500000000 ns give 2500.
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
#endif

// Reads a big-endian number, the byte order of PNG. The step through uint8_t matters where char is
// signed: 0x89 would otherwise widen to 0xFFFFFF89. The caller makes sure that four bytes are
// there.
uint32_t Be32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

}  // namespace

// ---- TempDir -------------------------------------------------------------------

TempDir::TempDir() {
#ifdef _WIN32
  // Windows offers no mkdtemp, so names are built from the process id and a counter.
  // CreateDirectoryW fails if the name exists, so success means that this object made the
  // directory.
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  std::string folder = length > 0 ? platform::Narrow(std::wstring_view(base, length)) : ".";
  // Path() joins with '/', so the folder is brought to that form and its closing slash dropped.
  for (char& c : folder) {
    c = c == '\\' ? '/' : c;
  }
  if (!folder.empty() && folder.back() == '/') {
    folder.pop_back();
  }
  // Shared by the objects of this process, so two directories alive at once get different names.
  // The retries step over directories left by an earlier process with the same id.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + "/vortelle-test-" +
                                  std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(counter++);
    if (CreateDirectoryW(platform::Widen(candidate).c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory in " + folder);
#else
  // An empty TMPDIR counts as unset; otherwise the directory would land in the root.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vortelle-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory: " +
                             std::string(std::strerror(errno)));
  }
  path_ = pattern;
#endif
}

// Also removes what the code under test left in the directory, whatever its name.
TempDir::~TempDir() {
  RemoveTree(path_);
}

std::string TempDir::Path(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

// Replaces an existing file. The check after the write covers a failed open too, because such a
// stream stays in the failed state.
void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + Path(name));
  }
}

void TempDir::Write(std::string_view name, std::span<const uint8_t> bytes) const {
  Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TempDir::MakeDirectory(std::string_view name) const {
  // A directory that exists already is accepted. Parents are not created, so a missing one ends in
  // the exception.
  if (mkdir(Path(name).c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make " + Path(name));
  }
}

// nullopt means the file could not be opened, which keeps a missing file apart from an empty one.
std::optional<std::string> TempDir::Read(std::string_view name) const {
  std::ifstream in(Path(name), std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// With lstat a symbolic link counts as existing even when its target is gone.
bool TempDir::Exists(std::string_view name) const {
  struct stat st {};
  return lstat(Path(name).c_str(), &st) == 0;
}

// Names files and directories at the top level only. They are sorted because readdir promises no
// order, and tests compare whole lists.
std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(path_.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- settings and screen ---------------------------------------------------------

pc::Settings MakeSettings(const SettingsSpec& spec) {
  // Runs the textual fields through the program's own parsers and copies the rest. Text that does
  // not parse throws std::invalid_argument with the name of the field.
  pc::Settings settings;
  std::string error;
  std::string machine = spec.machine;
  // The default is added only if the spec does not set xms itself, so the parser does not see the
  // setting twice.
  if (machine.find("xms=") == std::string::npos) {
    machine += ",xms=65535:64";
  }
  auto config = pc::MachineConfig::Parse(machine, &error);
  if (!config) {
    throw std::invalid_argument("machine: " + error);
  }
  settings.machine = *config;
  settings.display = pc::Display::Headless;
  // An empty clock leaves clock_hundredths at the default of Settings; text that fails to parse is
  // an error.
  if (!spec.clock.empty()) {
    settings.clock_hundredths = pc::ParseClock(spec.clock);
    if (!settings.clock_hundredths) {
      throw std::invalid_argument("clock: " + spec.clock);
    }
  }
  settings.speed = spec.speed;
  auto printer = pc::PrinterConfig::Parse(spec.printer, &error);
  if (!printer) {
    throw std::invalid_argument("printer: " + error);
  }
  settings.printer = *printer;
  settings.script = spec.script;
  settings.limit_seconds = spec.limit_seconds;
  settings.dos_directory = spec.dos_directory;
  settings.snapshot = spec.snapshot;
  settings.log = spec.log;
  settings.append = spec.append;
  return settings;
}

// Trailing blanks and zero bytes are trimmed while one byte is still one cell, then the rest is
// converted. Blanks between words stay, and an empty row gives an empty string.
std::string ScreenRow(const pc::Machine& machine, int row) {
  std::string bytes;
  for (int column = 0; column < machine.TextColumns(); ++column) {
    bytes += static_cast<char>(machine.Cell(row, column).ch);
  }
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) {
    bytes.pop_back();
  }
  return pc::Cp437ToUtf8(bytes);
}

// Empty rows are kept, so the index in the result is the row on the screen.
std::vector<std::string> ScreenRows(const pc::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < machine.TextRows(); ++row) {
    rows.push_back(ScreenRow(machine, row));
  }
  return rows;
}

// Not trimmed, unlike ScreenRow, so the index is the column.
std::vector<uint8_t> RowAttributes(const pc::Machine& machine, int row) {
  std::vector<uint8_t> attributes;
  for (int column = 0; column < machine.TextColumns(); ++column) {
    attributes.push_back(machine.Cell(row, column).attr);
  }
  return attributes;
}

// ---- snapshots -------------------------------------------------------------------

bool ParseSnapshotJson(std::string_view json, JsonSnapshot* snapshot, std::string* error) {
  // A missing field is no error but reads as zero or empty, so tests have to check sizes before
  // indexing. *snapshot stays untouched until the text has parsed as an object.
  Json doc;
  JsonReader reader(json);
  if (!reader.ReadDocument(&doc, error)) {
    return false;
  }
  if (doc.type != Json::Type::Object) {
    *error = "not an object";
    return false;
  }
  *snapshot = JsonSnapshot{};
  // operator[] inserts a null value for an absent key, and its empty string or array is then used.
  // This is why doc cannot be const.
  snapshot->mode = doc.object["mode"].string;
  snapshot->columns = Int(doc, "columns");
  snapshot->rows = Int(doc, "rows");
  snapshot->width = Int(doc, "width");
  snapshot->height = Int(doc, "height");
  snapshot->colours = Int(doc, "colours");
  if (auto it = doc.object.find("cursor"); it != doc.object.end()) {
    snapshot->cursor_row = Int(it->second, "row");
    snapshot->cursor_column = Int(it->second, "column");
    snapshot->cursor_visible = it->second.object["visible"].boolean;
  }
  for (const Json& row : doc.object["text"].array) {
    snapshot->text.push_back(row.string);
  }
  for (const Json& row : doc.object["attributes"].array) {
    std::vector<uint8_t> bytes;
    // A row of attributes is a string with two hex digits per cell: "7007" becomes 0x70, 0x07.
    // Comparing i + 1 with the size avoids an underflow on an empty string.
    for (size_t i = 0; i + 1 < row.string.size(); i += 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoi(row.string.substr(i, 2), nullptr, 16)));
    }
    snapshot->attributes.push_back(std::move(bytes));
  }
  for (const Json& entry : doc.object["palette"].array) {
    // Has to come before the indexing below, which does not check bounds. On this failure
    // *snapshot is already partly filled.
    if (entry.array.size() != 3) {
      *error = "a palette entry is not [r, g, b]";
      return false;
    }
    snapshot->palette.push_back({static_cast<int>(entry.array[0].number),
                                 static_cast<int>(entry.array[1].number),
                                 static_cast<int>(entry.array[2].number)});
  }
  return true;
}

bool DecodePgm(std::string_view bytes, Image* image, std::string* error) {
  // "P5", blanks, width, blanks, height, blanks, maxval, one blank, pixels.
  size_t at = 0;
  // Skips blanks, then reads a run of digits and leaves at just behind it, so successive calls
  // walk through the header.
  auto number = [&](int* out) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) {
      ++at;
    }
    const size_t start = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
      ++at;
    }
    // At most 7 digits, so stoi cannot overflow an int.
    if (start == at || at - start > 7) {
      return false;
    }
    *out = std::stoi(std::string(bytes.substr(start, at - start)));
    return true;
  };
  int width = 0;
  int height = 0;
  int maxval = 0;
  if (!bytes.starts_with("P5")) {
    *error = "not a binary PGM";
    return false;
  }
  at = 2;
  // || evaluates from left to right, which gives the header's order of width, height and maxval. A
  // maxval of 255 means one byte per pixel.
  if (!number(&width) || !number(&height) || !number(&maxval) || maxval != 255 ||
      at >= bytes.size()) {
    *error = "bad PGM header";
    return false;
  }
  // Steps over exactly one blank. Skipping more would swallow pixels whose value happens to be a
  // blank, such as 10 or 32.
  ++at;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Both missing and surplus bytes are refused; 320 by 200 needs exactly 64000.
  if (bytes.size() - at != count) {
    *error = "PGM pixel data has the wrong size";
    return false;
  }
  image->width = width;
  image->height = height;
  image->pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Without the cast a pixel of 200 would turn negative where char is signed, and then into a
    // huge unsigned value.
    image->pixels[i] = static_cast<uint8_t>(bytes[at + i]);
  }
  return true;
}

bool DecodePng(std::string_view bytes, Image* image, std::string* error) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (!bytes.starts_with(kSignature)) {
    *error = "not a PNG";
    return false;
  }
  size_t at = 8;
  int width = 0;
  int height = 0;
  int channels = 0;
  std::string packed;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
  // more than its data. Types not handled below are checked and then skipped.
  while (at + 12 <= bytes.size()) {
    const uint32_t length = Be32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) {
      *error = "truncated chunk";
      return false;
    }
    const std::string_view data = bytes.substr(at + 8, length);
    const uint32_t crc = Be32(bytes, at + 8 + length);
    // The CRC covers the type and the data but not the length field, hence the start at offset 4
    // and the length + 4.
    if (crc32(0L, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4) != crc) {
      *error = "bad CRC in " + std::string(type);
      return false;
    }
    if (type == "IHDR") {
      width = static_cast<int>(Be32(data, 0));
      height = static_cast<int>(Be32(data, 4));
      const int depth = static_cast<uint8_t>(data[8]);
      const int colour = static_cast<uint8_t>(data[9]);
      // With 8 bits per channel a channel is one byte, which the stride and the filters below rely
      // on. Colour type 2 is RGB, 6 is RGBA.
      if (depth != 8 || (colour != 2 && colour != 6) || data[12] != 0) {
        *error = "only 8-bit RGB or RGBA without interlace";
        return false;
      }
      channels = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The compressed stream may be split over several IDAT chunks at arbitrary places, so the
      // pieces are joined before they are unpacked.
      packed.append(data);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  // Both are still 0 if no header came. A size too large for int has turned negative in the cast
  // and is caught here too.
  if (width <= 0 || height <= 0) {
    *error = "no IHDR";
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  // A row has one filter byte ahead of its pixels: 640 RGB pixels take 1920 + 1 bytes, and 480
  // such rows 922080.
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(height));
  uLongf size = static_cast<uLongf>(raw.size());
  // size goes in as the capacity and comes back as the number of bytes written. Too much data
  // makes uncompress fail; too little shows in the comparison.
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      size != raw.size()) {
    *error = "bad image data";
    return false;
  }
  // The row above the first one counts as zeros.
  std::vector<uint8_t> previous(stride, 0);
  std::vector<uint8_t> line(stride);
  image->width = width;
  image->height = height;
  image->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = raw.data() + static_cast<size_t>(y) * (stride + 1);
    const int filter = in[0];
    for (size_t i = 0; i < stride; ++i) {
      // a is the byte one pixel to the left, b the one above, c the one above a. They are decoded
      // values, so the bytes must be handled from left to right. Left of the first pixel a and c
      // are 0.
      const int a =
          i >= static_cast<size_t>(channels) ? line[i - static_cast<size_t>(channels)] : 0;
      const int b = previous[i];
      const int c =
          i >= static_cast<size_t>(channels) ? previous[i - static_cast<size_t>(channels)] : 0;
      int predictor = 0;
      switch (filter) {
        case 0:
          predictor = 0;
          break;
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) / 2;
          break;
        case 4: {
          // Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 100, b
          // = 50, c = 60, p is 90, the distances are 10, 40 and 30, and a is taken.
          const int p = a + b - c;
          const int pa = std::abs(p - a);
          const int pb = std::abs(p - b);
          const int pc = std::abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          *error = "bad filter type";
          return false;
      }
      // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
      line[i] = static_cast<uint8_t>(in[1 + i] + predictor);
    }
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = line.data() + static_cast<size_t>(x) * static_cast<size_t>(channels);
      // Packs a pixel as 0xRRGGBB. The alpha of an RGBA image is dropped.
      image->pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    // The next row's filter refers to the decoded bytes of this one, not to the raw ones.
    previous = line;
  }
  return true;
}

// ---- child processes -----------------------------------------------------------------

#ifdef _WIN32
namespace {

// One argument as the C runtime's parser reads it back: quoted when it has
// blanks or quotes, backslashes doubled before a quote.
void AppendArgument(std::wstring* line, const std::wstring& arg) {
  if (!line->empty()) {
    line->push_back(L' ');
  }
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line->append(arg);
    return;
  }
  line->push_back(L'"');
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the backslashes are doubled and one more escapes the quote, so 1 becomes 3.
    // Before other characters they stand for themselves and keep their number.
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  // Trailing backslashes are doubled so that the last one does not escape the closing quote.
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

// Runs on its own thread. ReadFile fails when the last write handle of the pipe is closed, so the
// parent has to close its copy or this loop would not end.
void Drain(HANDLE pipe, std::string* out) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    out->append(buffer, n);
  }
}

}  // namespace

// Builds the environment block and the command line, starts the child on three pipes, serves them
// with a thread each, and waits for the process up to the timeout.
ProcessResult RunProcess(const std::string& executable, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, std::string_view input,
                         int timeout_s) {
  ProcessResult result;
  auto given = [&env](std::string_view entry) {
    // The name keeps its '=', so that an entry for PATH does not match PATHEXT.
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(env.begin(), env.end(),
                       [name](const std::string& e) { return e.starts_with(name); });
  };
  std::wstring block;
  if (wchar_t* inherited = GetEnvironmentStringsW()) {
    // The block is a run of zero-terminated strings closed by an empty one.
    for (const wchar_t* e = inherited; *e != L'\0'; e += std::wcslen(e) + 1) {
      const std::string entry = platform::Narrow(e);
      // VORTELLE_ variables of the test's own run are left out so that they cannot influence the
      // child. Those the test sets are left out here to avoid duplicates.
      if (!entry.starts_with("VORTELLE_") && !given(entry)) {
        block.append(e).push_back(L'\0');
      }
    }
    FreeEnvironmentStringsW(inherited);
  }
  bool display_given = false;
  for (const std::string& entry : env) {
    display_given = display_given || entry.starts_with("VORTELLE_DISPLAY=");
    block.append(platform::Widen(entry)).push_back(L'\0');
  }
  if (!display_given) {
    block.append(L"VORTELLE_DISPLAY=headless").push_back(L'\0');
  }
  block.push_back(L'\0');
  std::wstring line;
  AppendArgument(&line, platform::Widen(executable));
  for (const std::string& arg : args) {
    AppendArgument(&line, platform::Widen(arg));
  }

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr,
         err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0) ||
      !CreatePipe(&out_read, &out_write, &inherit, 0) ||
      !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    result.err = "pipe failed";
    return result;
  }
  // The parent's ends must not be inherited. A child holding the write end of its own input would
  // never see that input end.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const std::wstring application = platform::Widen(executable);
  const BOOL spawned = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                      nullptr, &startup, &process);
  // The child has its own copies now. If the parent kept the write ends open, the reader threads
  // would wait forever.
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!spawned) {
    result.err = "cannot run " + executable + ": error " + std::to_string(GetLastError());
    CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    return result;
  }
  // Both outputs are read at the same time as the input is written. Handled in turn, a child
  // blocked on one full pipe would leave the parent waiting on another.
  std::thread out_reader(Drain, out_read, &result.out);
  std::thread err_reader(Drain, err_read, &result.err);
  // Goes on after partial writes and stops if the child closes its input. Closing the handle is
  // what tells the child that the input has ended. The thread is joined below, so the view in
  // input stays valid.
  std::thread writer([in_write, input] {
    DWORD n = 0;
    size_t written = 0;
    while (written < input.size() &&
           WriteFile(in_write, input.data() + written, static_cast<DWORD>(input.size() - written),
                     &n, nullptr) &&
           n > 0) {
      written += n;
    }
    CloseHandle(in_write);
  });
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout_s) * 1000) !=
      WAIT_OBJECT_0) {
    // 137 is what the POSIX version reports for a killed child, 128 + 9. The second wait makes
    // sure the process is gone before its exit code is read.
    TerminateProcess(process.hProcess, 137);
    WaitForSingleObject(process.hProcess, INFINITE);
    result.timed_out = true;
  }
  // The readers write into result, so they have to finish before it is returned.
  writer.join();
  out_reader.join();
  err_reader.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}
#else
// Starts the child with posix_spawn on three pipes and serves them from one poll loop, without
// threads. The exit status is collected after the pipes are closed.
ProcessResult RunProcess(const std::string& executable, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, std::string_view input,
                         int timeout_s) {
  ProcessResult result;
  std::vector<std::string> environment;
  auto given = [&env](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(env.begin(), env.end(),
                       [name](const std::string& e) { return e.starts_with(name); });
  };
  // The child's locale is UTF-8 unless the test names one, whatever the
  // locale of the test's own run: output is written in the locale's set.
  const auto locale = [](std::string_view entry) {
    return entry.starts_with("LC_ALL=") || entry.starts_with("LC_CTYPE=") ||
           entry.starts_with("LANG=");
  };
  const bool locale_given = std::any_of(env.begin(), env.end(), locale);
  for (char** e = environ; *e != nullptr; ++e) {
    // Inherited locale settings go even when the test names its own, since an inherited LC_ALL
    // would override a LANG from the test.
    if (std::string_view(*e).starts_with("VORTELLE_") || given(*e) || locale(*e)) {
      continue;
    }
    environment.emplace_back(*e);
  }
  if (!locale_given) {
    environment.emplace_back("LC_ALL=C.UTF-8");
  }
  bool display_given = false;
  for (const std::string& entry : env) {
    display_given = display_given || entry.starts_with("VORTELLE_DISPLAY=");
    environment.push_back(entry);
  }
  if (!display_given) {
    environment.emplace_back("VORTELLE_DISPLAY=headless");
  }
  std::vector<std::string> argv_strings = {executable};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv and envp point into these strings, so the vectors must not change until the child has
  // been started.
  for (std::string& s : argv_strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& s : environment) {
    envp.push_back(s.data());
  }
  envp.push_back(nullptr);

  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps the original pipe ends out of the child; the copies that dup2 makes at 0, 1
  // and 2 do not carry the flag. With a stray write end the child would not see its input end.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = "pipe failed";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held these write ends open, the output pipes would not reach their end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // posix_spawn returns the error number instead of setting errno.
    result.err = "cannot run " + executable + ": " + std::strerror(spawned);
    return result;
  }

  size_t written = 0;
  int in_fd = in_pipe[1];
  // With nothing to send, closing at once gives the child an end of file; -1 marks the descriptor
  // as done.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true;
  bool err_open = true;
  const int64_t deadline = MonotonicMs() + static_cast<int64_t>(timeout_s) * 1000;
  // A child may exit without reading its input. The write then fails with EPIPE and is handled
  // below, where the signal would have ended the test program.
  signal(SIGPIPE, SIG_IGN);
  // Runs until both outputs are closed, not until the child exits, so output still in the pipes is
  // not lost.
  while (out_open || err_open) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // poll ignores negative descriptors and reports 0 for them, so the three slots keep their
    // places as pipes close.
    fds[0].fd = out_open ? out_pipe[0] : -1;
    fds[1].fd = err_open ? err_pipe[0] : -1;
    if (poll(fds, 3, static_cast<int>(std::min<int64_t>(left, 1000))) < 0 && errno != EINTR) {
      break;
    }
    // Tests for any event, because a hang-up may come without POLLIN and the read is what finds
    // the end of the pipe.
    if (fds[0].revents != 0) {
      out_open = ReadAll(out_pipe[0], &result.out);
    }
    if (fds[1].revents != 0) {
      err_open = ReadAll(err_pipe[0], &result.err);
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
      }
      // Closes the input when it has been sent in full or the child no longer takes it.
      if (n <= 0 || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  // Still open if the loop ended before the input was sent.
  if (in_fd >= 0) {
    close(in_fd);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  // A signal can interrupt the wait, so it is repeated; it also reaps the child, which would
  // otherwise stay as a zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // The shell's convention for a child ended by a signal: SIGKILL, 9, gives 137.
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

#endif

}  // namespace support
