// Bytes from a terminal in raw mode, turned into BIOS keys: UTF-8
// characters to code page 437, control bytes to their Ctrl keys, and the
// escape sequences of function and cursor keys (those terminfo names for
// the terminal first, then the common CSI and SS3 forms with their
// modifier parameter). A lone Esc is told from the start of a sequence by
// a short wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace host::term {

// Escape timeout: an Esc with nothing after it for this long is the Esc key.
inline constexpr int64_t kEscapeTimeoutUs = 60000;

struct KeySequence {
  std::string bytes;
  pc::Key key;
};

struct Decoded {
  enum class Kind : uint8_t { Key, Break };
  Kind kind = Kind::Key;
  pc::Key key;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(std::vector<KeySequence> sequences = {});
  // Bytes read at time `now_us`.
  void Feed(std::string_view bytes, int64_t now_us);
  // The next complete key, if any. Ctrl+C (byte 03h) gives Kind::Break.
  std::optional<Decoded> Next(int64_t now_us);
  // When an incomplete sequence waits: the time by which it is resolved.
  std::optional<int64_t> Deadline() const;

 private:
  std::vector<KeySequence> sequences_;
  std::string pending_;
  // When the bytes now waiting began to wait: the time of the read that
  // brought the newest of them.
  int64_t pending_since_ = 0;
  int64_t last_feed_ = 0;
};

}  // namespace host::term
