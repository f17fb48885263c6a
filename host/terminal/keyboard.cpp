#include "host/terminal/keyboard.h"

#include <algorithm>

#include "host/keys/terminal.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace host::term {
namespace {

constexpr char kEsc = '\x1b';
// A string from the terminal longer than this is no answer of its own.
constexpr size_t kMaxTerminalString = 4096;
constexpr uint8_t kCtrlC = 0x03;

enum class Parse : uint8_t { Done, Incomplete, Invalid };

// A CSI or SS3 sequence at the start of `text` (which starts with Esc).
// On Done, *length is its size and *key the key (nullopt: a sequence we
// do not know, dropped whole).
Parse ParseSequence(std::string_view text, size_t* length, std::optional<pc::Key>* key) {
  *key = std::nullopt;
  if (text.size() < 2) {
    return Parse::Incomplete;
  }
  if (text[1] == 'O') {
    if (text.size() < 3) {
      return Parse::Incomplete;
    }
    *length = 3;
    if (std::optional<pc::KeyId> id = keys::FinalKey(text[2])) {
      *key = keys::Named(*id, 0);
    }
    return Parse::Done;
  }
  if (text[1] == '_' || text[1] == 'P' || text[1] == ']' || text[1] == '^') {
    // A string from the terminal (an answer to a query that came late):
    // dropped whole up to its ST (Esc \) or BEL, never read as keys. One
    // never ended is Alt with the character once the Esc timeout passes.
    for (size_t i = 2; i < text.size(); ++i) {
      if (text[i] == '\a' || (text[i] == '\\' && text[i - 1] == kEsc)) {
        *length = i + 1;
        return Parse::Done;
      }
    }
    return text.size() > kMaxTerminalString ? Parse::Invalid : Parse::Incomplete;
  }
  if (text[1] != '[') {
    return Parse::Invalid;
  }
  // Linux console: Esc [ [ A to E are F1 to F5.
  if (text.size() >= 3 && text[2] == '[') {
    if (text.size() < 4) {
      return Parse::Incomplete;
    }
    *length = 4;
    if (std::optional<pc::KeyId> id = keys::ConsoleKey(text[3])) {
      *key = keys::Named(*id, 0);
    }
    return Parse::Done;
  }
  std::vector<int> parameters = {0};
  size_t i = 2;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      parameters.back() = std::min(parameters.back() * 10 + (c - '0'), 9999);
    } else if (c == ';' || c == ':') {
      parameters.push_back(0);
    } else if (c >= 0x20 && c <= 0x3F) {
      continue;  // private markers, intermediates
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      *length = i;  // a broken sequence: drop what came so far
      return Parse::Done;
    }
  }
  if (i >= text.size()) {
    return Parse::Incomplete;
  }
  *length = i + 1;
  const char final = text[i];
  const keys::Held held = keys::XtermHeld(parameters.size() > 1 ? parameters[1] : 1);
  std::optional<pc::KeyId> id;
  if (final == '~') {
    id = keys::TildeKey(parameters[0]);
  } else if (final == 'Z') {
    *key = keys::Named(pc::KeyId::Tab, keys::kShift);  // back tab
    return Parse::Done;
  } else {
    id = keys::FinalKey(final);
  }
  if (id) {
    *key = keys::Named(*id, held);
  }
  return Parse::Done;
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> sequences) : sequences_(std::move(sequences)) {
  // Longest first, so a sequence that is a prefix of another never wins.
  std::stable_sort(
      sequences_.begin(), sequences_.end(),
      [](const KeySequence& a, const KeySequence& b) { return a.bytes.size() > b.bytes.size(); });
  std::erase_if(sequences_, [](const KeySequence& s) { return s.bytes.empty(); });
}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_us) {
  if (bytes.empty()) {
    return;
  }
  if (pending_.empty()) {
    pending_since_ = now_us;
  }
  last_feed_ = now_us;
  pending_ += bytes;
}

std::optional<int64_t> KeyDecoder::Deadline() const {
  if (pending_.empty()) {
    return std::nullopt;
  }
  return pending_since_ + kEscapeTimeoutUs;
}

std::optional<Decoded> KeyDecoder::Next(int64_t now_us) {
  while (!pending_.empty()) {
    const bool timed_out = now_us - pending_since_ >= kEscapeTimeoutUs;
    std::string_view text(pending_);
    size_t used = 0;
    std::optional<Decoded> result;
    const auto byte = static_cast<uint8_t>(text[0]);

    if (text[0] == kEsc) {
      bool prefix_of_known = false;
      for (const KeySequence& s : sequences_) {
        if (text.substr(0, s.bytes.size()) == s.bytes) {
          used = s.bytes.size();
          result = Decoded{Decoded::Kind::Key, s.key};
          break;
        }
        if (s.bytes.size() > text.size() &&
            std::string_view(s.bytes).substr(0, text.size()) == text) {
          prefix_of_known = true;
        }
      }
      if (used == 0) {
        size_t length = 0;
        std::optional<pc::Key> key;
        const Parse parse = ParseSequence(text, &length, &key);
        if ((parse == Parse::Incomplete || prefix_of_known) && !timed_out) {
          return std::nullopt;  // wait for the rest
        }
        if (parse == Parse::Done) {
          used = length;
          if (key) {
            result = Decoded{Decoded::Kind::Key, *key};
          }
        } else if (text.size() >= 2 && text[1] != kEsc) {
          // Esc and a character: the terminal's way of sending Alt with it.
          used = 2;
          if (std::optional<pc::Key> alt = keys::AltKey(static_cast<uint8_t>(text[1]))) {
            result = Decoded{Decoded::Kind::Key, *alt};
          } else {
            used = 1;  // Esc, then the other byte on its own
            result = Decoded{Decoded::Kind::Key, *pc::BiosKey(pc::KeyId::Esc, pc::Modifier::None)};
          }
        } else {
          used = 1;
          result = Decoded{Decoded::Kind::Key, *pc::BiosKey(pc::KeyId::Esc, pc::Modifier::None)};
        }
      }
    } else if (byte == kCtrlC) {
      used = 1;
      result = Decoded{Decoded::Kind::Break, {}};
    } else if (byte < 0x20 || byte == 0x7F) {
      used = 1;
      result = Decoded{Decoded::Kind::Key, keys::ControlKey(byte)};
    } else {
      size_t pos = 0;
      // A UTF-8 character cut at the end of a read waits for its tail; a
      // byte that can start no character waits for nothing.
      const size_t need = byte >= 0xF5   ? 1
                          : byte >= 0xF0 ? 4
                          : byte >= 0xE0 ? 3
                          : byte >= 0xC2 ? 2
                                         : 1;
      if (text.size() < need && !timed_out) {
        return std::nullopt;
      }
      std::optional<char32_t> ch = pc::DecodeUtf8(text, &pos);
      used = pos;
      if (std::optional<pc::Key> typed = ch ? keys::Typed(*ch) : std::nullopt) {
        result = Decoded{Decoded::Kind::Key, *typed};
      }
    }
    pending_.erase(0, std::max<size_t>(used, 1));
    // What is left came with the last read at the latest, not now: an Esc
    // behind a key taken late must not wait a second timeout.
    pending_since_ = last_feed_;
    if (result) {
      return result;
    }
  }
  return std::nullopt;
}

}  // namespace host::term
