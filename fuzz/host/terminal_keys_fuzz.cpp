// The terminal's key decoder on the bytes a terminal may send, with the
// sequences terminfo might name as well as the built-in ones. Keys must not
// depend on how the bytes are cut into reads; no byte gives more than one
// key, and after the escape timeout nothing is left pending.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/terminal/keyboard.h"

namespace {

using host::term::Decoded;
using host::term::KeyDecoder;
using host::term::KeySequence;

std::vector<KeySequence> Terminfo() {
  return {{"\x1bOP", {0, 0x3B}},  {"\x1b[11~", {0, 0x3B}}, {"\x1b[[A", {0, 0x3B}},
          {"\x1b[2~", {0, 0x52}}, {"\x1b[H", {0, 0x47}},   {"\x1bOH", {0, 0x47}},
          {"\x1b[4~", {0, 0x4F}}, {"\x7f", {0x08, 0x0E}},  {"\x1b[Z", {0, 0x0F}}};
}

std::vector<Decoded> Decode(std::string_view bytes, std::string_view cuts) {
  KeyDecoder decoder(Terminfo());
  std::vector<Decoded> keys;
  const int64_t now = 1000000;
  size_t at = 0;
  size_t cut = 0;
  while (at < bytes.size()) {
    size_t piece = bytes.size() - at;
    if (cut < cuts.size()) {
      piece = std::min<size_t>(piece, 1 + static_cast<uint8_t>(cuts[cut++]) % 8);
    }
    decoder.Feed(bytes.substr(at, piece), now);
    at += piece;
    while (const std::optional<Decoded> key = decoder.Next(now)) {
      keys.push_back(*key);
    }
  }
  const int64_t later = now + host::term::kEscapeTimeoutUs + 1;
  while (const std::optional<Decoded> key = decoder.Next(later)) {
    keys.push_back(*key);
  }
  fuzz::Check(!decoder.Deadline().has_value(), "bytes wait after the escape timeout");
  return keys;
}

bool Same(const std::vector<Decoded>& a, const std::vector<Decoded>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Decoded& x, const Decoded& y) {
    return x.kind == y.kind && x.key.ascii == y.key.ascii && x.key.scan == y.key.scan;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first half of the input is sent; the second says where reads end.
  const std::string_view bytes = input.substr(0, size / 2 + size % 2);
  const std::string_view cuts = input.substr(bytes.size());
  const std::vector<Decoded> whole = Decode(bytes, {});
  fuzz::Check(whole.size() <= bytes.size(), "more keys than bytes");
  const std::vector<Decoded> pieces = Decode(bytes, cuts);
  if (!Same(pieces, whole) && std::getenv("VORTELLE_FUZZ_DEBUG") != nullptr) {
    for (const auto* keys : {&whole, &pieces}) {
      for (const Decoded& d : *keys) {
        std::fprintf(stderr, " %d:%02x/%02x", static_cast<int>(d.kind), d.key.ascii, d.key.scan);
      }
      std::fprintf(stderr, "\n");
    }
  }
  fuzz::Check(Same(pieces, whole), "keys depend on how the bytes were read");
  return 0;
}
