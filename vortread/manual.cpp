// The manual store: reading lines from "vortelle.doc" in pieces of 256 bytes
// and loading them block by block into the 10000 slots of the LineTable.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vortread/reader.h"

namespace vortread {
namespace {

// Makes sure a byte of the piece is waiting, reading the next piece when the
// current one is used up. False at the physical end of the file.
bool HaveByte(Reader& r, Location location) {
  ManualFile& f = r.Manual;
  if (f.piece_pos < f.piece_size) {
    return true;
  }
  if (f.physical_end || !f.open) {
    return false;
  }
  uint32_t done = 0;
  const uint16_t error = r.machine.Read(f.handle, std::span<uint8_t>(f.piece), &done);
  if (error != pc::dos_error::kNone) {
    Fail(r, ErrorNumber::DeviceIoError, location);
  }
  f.piece_size = std::min<uint32_t>(done, kPieceBytes);
  f.piece_pos = 0;
  if (f.piece_size == 0) {
    f.physical_end = true;
    return false;
  }
  return true;
}

// The first CR, LF or Ctrl-Z in [begin, end), or end.
const uint8_t* LineBreakIn(const uint8_t* begin, const uint8_t* end) {
  const uint8_t* stop = end;
  for (const uint8_t b : {kCr, kLf, kCtrlZ}) {
    if (const void* at = std::memchr(begin, b, static_cast<size_t>(stop - begin))) {
      stop = static_cast<const uint8_t*>(at);
    }
  }
  return stop;
}

// Lines up to this length share blocks of kTextBlock bytes; a longer line
// has a block of its own, so no block leaves more than this unused.
constexpr size_t kSharedLineMost = 4096;
constexpr size_t kTextBlock = 65536;

std::string_view KeepText(Reader& r, std::string_view line) {
  if (line.empty()) {
    return {};
  }
  char* to = nullptr;
  if (line.size() > kSharedLineMost) {
    r.LineText.emplace_back(new char[line.size()]);
    to = r.LineText.back().get();
  } else {
    if (line.size() > r.BlockRoom) {
      r.LineText.emplace_back(new char[kTextBlock]);
      r.BlockFree = r.LineText.back().get();
      r.BlockRoom = kTextBlock;
    }
    to = r.BlockFree;
    r.BlockFree += line.size();
    r.BlockRoom -= line.size();
  }
  std::memcpy(to, line.data(), line.size());
  return {to, line.size()};
}

// The table grows as lines are loaded: slots past LoadedCount are not held.
void FillSlot(Reader& r, Location location) {
  ReadManualLine(r, location, r.LineBuffer);
  r.LoadedBytes += r.LineBuffer.size();
  r.LineTable.push_back(KeepText(r, r.LineBuffer));
  ++r.LoadedCount;
}

}  // namespace

ErrorNumber OpenErrorNumber(uint16_t dos_error) {
  switch (dos_error) {
    case pc::dos_error::kFileNotFound:
    case pc::dos_error::kPathNotFound:
      return ErrorNumber::FileNotFound;
    case pc::dos_error::kTooManyOpenFiles:
      return ErrorNumber::TooManyFiles;
    default:
      return ErrorNumber::AccessError;
  }
}

void OpenManual(Reader& r, Location location) {
  uint16_t handle = 0;
  const uint16_t error = r.machine.Open(kManualName, pc::Access::Read, &handle);
  if (error != pc::dos_error::kNone) {
    Fail(r, OpenErrorNumber(error), location);
  }
  r.Manual = ManualFile{};
  r.Manual.open = true;
  r.Manual.handle = handle;
}

void CloseManual(Reader& r) {
  if (r.Manual.open) {
    r.Manual.open = false;
    r.machine.Close(r.Manual.handle);
  }
}

bool ManualAtEnd(Reader& r, Location location) {
  if (!HaveByte(r, location)) {
    return true;
  }
  return r.Manual.piece[r.Manual.piece_pos] == kCtrlZ;
}

void ReadManualLine(Reader& r, Location location, std::string& line) {
  line.clear();
  ManualFile& f = r.Manual;
  while (HaveByte(r, location)) {
    // Take the run of ordinary bytes in this piece at once.
    const uint8_t* begin = f.piece.data() + f.piece_pos;
    const uint8_t* end = f.piece.data() + f.piece_size;
    const uint8_t* stop = LineBreakIn(begin, end);
    const size_t room = kLineLimit - line.size();
    const size_t run = static_cast<size_t>(stop - begin);
    line.append(reinterpret_cast<const char*>(begin), std::min(run, room));
    f.piece_pos += static_cast<uint32_t>(run);
    if (stop == end) {
      continue;
    }
    const uint8_t b = *stop;
    if (b == kCtrlZ) {
      break;  // left in place: the file ends here for every later read
    }
    ++f.piece_pos;
    // One LF right after a CR belongs to the same line break; a bare LF is a
    // line break of its own, so LF-only text files read like CR LF ones.
    if (b == kCr && HaveByte(r, location) && f.piece[f.piece_pos] == kLf) {
      ++f.piece_pos;
    }
    break;
  }
}

int LastRow(const Reader& r) {
  return r.AllLoaded ? r.LoadedCount : r.LoadedCount - 1;
}

std::string_view SlotText(const Reader& r, int slot) {
  if (slot < 0 || slot >= r.LoadedCount) {
    return {};
  }
  return r.LineTable[static_cast<size_t>(slot)];
}

void LoadBlock(Reader& r) {
  // A full table counts as the end of the manual: the text after line 10000,
  // or after the table's text limit, is never read.
  if (r.LoadedCount >= kTableSlots || r.LoadedBytes >= kTableTextLimit) {
    r.AllLoaded = true;
    return;
  }
  // Every block but the last of a visit is read to its end, so the previous
  // block's last slot is the last one loaded.
  const int block_end =
      std::min(r.LoadedCount == 0 ? kBlockLines : r.LoadedCount - 1 + kBlockLines, kLastSlot);
  for (;;) {
    if (ManualAtEnd(r, Location::PagerRead)) {
      r.AllLoaded = true;
      return;
    }
    FillSlot(r, Location::PagerRead);
    if (r.LoadedBytes >= kTableTextLimit) {
      r.AllLoaded = true;
      return;
    }
    if (r.LoadedCount - 1 == block_end) {
      // Kept: a block filled to its end leaves AllLoaded false even when the file ends there; the
      // next LoadBlock reads nothing and sets it.
      return;  // block full; AllLoaded stays false even if the file ends here
    }
  }
}

void ForgetLines(Reader& r) {
  r.LineTable.clear();
  r.LineText.clear();
  r.BlockFree = nullptr;
  r.BlockRoom = 0;
  std::string().swap(r.LineBuffer);
}

void LoadRest(Reader& r) {
  while (!r.AllLoaded) {
    LoadBlock(r);
  }
}

}  // namespace vortread
