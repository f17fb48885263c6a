// The pager: 22 rows a page, PgUp, End, and the phrase search behind F and A.
// Every wait clears the screen as soon as a key arrives, before the key is
// acted on.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vortread/reader.h"

namespace vortread {
namespace {

constexpr size_t kEntryLimit = 255;

// Upper-case pairs beyond A to Z: code-page-437 letter and its capital.
struct CasePair {
  uint8_t lower;
  uint8_t upper;
};
constexpr std::array<CasePair, 7> kCasePairs{{
    // lower  upper
    {0x87, 0x80},  // c cedilla
    {0x84, 0x8E},  // a diaeresis
    {0x94, 0x99},  // o diaeresis
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0xA4, 0xA5},  // n tilde
    {0x86, 0x8F},  // a ring
}};

struct CaseTables {
  std::array<uint8_t, 256> upper;
  std::array<uint8_t, 256> lower;
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t{};
  for (int i = 0; i < 256; ++i) {
    t.upper[i] = static_cast<uint8_t>(i);
    t.lower[i] = static_cast<uint8_t>(i);
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    t.upper[c] = static_cast<uint8_t>(c - 'a' + 'A');
    t.lower[c - 'a' + 'A'] = static_cast<uint8_t>(c);
  }
  for (const CasePair& p : kCasePairs) {
    t.upper[p.lower] = p.upper;
    t.lower[p.upper] = p.lower;
  }
  return t;
}

constexpr CaseTables kCaseTables = MakeCaseTables();

void WaitAndClear(Reader& r) {
  WaitKey(r);
  ClearScreen(r);
}

void WriteSlot(Reader& r, int slot) {
  WriteLine(r, SlotText(r, slot));
}

void PageBack(Reader& r) {
  r.NextLine = std::max(r.NextLine - 2 * kPageRows, 0);
  for (int i = 0; i < kPageRows; ++i) {
    WriteSlot(r, r.NextLine);
    ++r.NextLine;
  }
}

void FindPhrase(Reader& r) {
  SetColour(r, kHighlight);
  WriteText(r, "Searching for: " + r.SearchText);
  LineBreak(r);
  SetColour(r, kNormal);

  const bool ignore_case = IgnoresCase(r.SearchText);
  r.SavedLine = r.NextLine;
  for (int k = r.LastHit ? *r.LastHit + 1 : 0;; ++k) {
    while (k > LastRow(r) && !r.AllLoaded) {
      LoadBlock(r);
    }
    if (k > LastRow(r)) {
      break;
    }
    if (LineMatches(SlotText(r, k), r.SearchText, ignore_case)) {
      r.LastHit = k;
      r.NextLine = k;
      return;
    }
  }
  // Silent failure: the next search starts at slot 0 again.
  r.LastHit.reset();
  r.NextLine = std::max(r.SavedLine - (kPageRows + 1), 0);
}

// The "Find: " prompt: typed characters echo in highlight; Backspace and Left
// take back the last one, Esc all of them, Enter ends the entry.
std::string ReadEntry(Reader& r) {
  WriteText(r, "Find: ");
  std::string entry;
  std::vector<std::pair<int, int>> spots;  // cursor before each echoed character
  const auto erase_last = [&r, &entry, &spots] {
    const auto [row, column] = spots.back();
    spots.pop_back();
    entry.pop_back();
    r.machine.SetCell(row, column, pc::TextCell{' ', kNormal});
    r.CursorRow = row;
    r.CursorColumn = column;
    r.machine.SetCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
  };
  for (;;) {
    WaitKey(r);
    const std::string_view key = r.KeyText;
    if (key == "\r") {
      break;
    }
    if (key == "\b" || key == kLeftKey) {
      if (!entry.empty()) {
        erase_last();
      }
    } else if (key == kEscKey) {
      while (!entry.empty()) {
        erase_last();
      }
    } else if (key.size() == 1 && entry.size() < kEntryLimit) {
      spots.emplace_back(r.CursorRow, r.CursorColumn);
      entry += key;
      WriteText(r, key);
    }
  }
  LineBreak(r);
  return entry;
}

enum class PageAction : uint8_t { Stay, Leave };

PageAction PageKeys(Reader& r) {
  r.PositionMoved = false;
  if (r.KeyText == kEscKey) {
    return PageAction::Leave;
  }
  while (r.KeyText == kPgUpKey) {
    PageBack(r);
    r.PositionMoved = true;
    WaitAndClear(r);
    if (r.KeyText == kEscKey) {
      return PageAction::Leave;
    }
  }
  if (r.KeyText == kEndKey) {
    if (!r.AllLoaded) {
      LoadRest(r);
    }
    r.NextLine = std::max(r.LoadedCount - kPageRows, 0);
    r.PositionMoved = true;
  } else if (r.KeyText == "F" || r.KeyText == "f") {
    SetColour(r, kHighlight);
    r.SearchText = PhraseFromEntry(ReadEntry(r));
    SetColour(r, kNormal);
    FindPhrase(r);
    r.PositionMoved = true;
  } else if (r.KeyText == "A" || r.KeyText == "a") {
    FindPhrase(r);
    r.PositionMoved = true;
  }
  return PageAction::Stay;
}

// The page loop. Returns when Esc has been handled in one of its waits.
void PageLoop(Reader& r) {
  r.NextLine = 0;
  r.PageRows = 0;
  for (;;) {
    WriteSlot(r, r.NextLine);
    ++r.NextLine;
    ++r.PageRows;
    bool end_wait = false;
    if (r.PageRows == kPageRows) {
      if (r.NextLine <= LastRow(r) || !r.AllLoaded) {
        WaitAndClear(r);
        if (PageKeys(r) == PageAction::Leave) {
          return;
        }
        r.PageRows = 0;
        // The end row of a full table is slot 10000 (always empty); the
        // position never goes past it.
        r.NextLine = std::min(r.NextLine, kTableSlots);
      } else {
        end_wait = true;
      }
    }
    if (!end_wait) {
      if (r.NextLine <= LastRow(r)) {
        continue;
      }
      if (!r.AllLoaded) {
        LoadBlock(r);
        continue;
      }
    }
    // End wait: the text has been written down to its empty end row.
    WaitAndClear(r);
    if (PageKeys(r) == PageAction::Leave) {
      return;
    }
    r.PageRows = 0;
    if (!r.PositionMoved) {
      r.NextLine = std::max(r.NextLine - kPageRows, 0);
    }
  }
}

}  // namespace

uint8_t UpperCase(uint8_t ch) {
  return kCaseTables.upper[ch];
}

uint8_t LowerCase(uint8_t ch) {
  return kCaseTables.lower[ch];
}

bool IgnoresCase(std::string_view phrase) {
  return std::all_of(phrase.begin(), phrase.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return LowerCase(b) == b;
  });
}

std::string PhraseFromEntry(std::string_view entry) {
  const size_t start = entry.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return {};
  }
  entry.remove_prefix(start);
  if (entry.front() == '"') {
    entry.remove_prefix(1);
    return std::string(entry.substr(0, entry.find('"')));
  }
  return std::string(entry.substr(0, entry.find(',')));
}

bool LineMatches(std::string_view line, std::string_view phrase, bool ignore_case) {
  if (line.empty()) {
    return false;  // the empty phrase is in every line but an empty one
  }
  if (!ignore_case) {
    return line.find(phrase) != std::string_view::npos;
  }
  if (phrase.empty()) {
    return true;
  }
  if (phrase.size() > line.size()) {
    return false;
  }
  const auto upper = [](char c) { return kCaseTables.upper[static_cast<uint8_t>(c)]; };
  // A place can start a match only where the phrase's first character
  // stands in one of its two case forms; memchr finds the next of each.
  const char* const end = line.data() + (line.size() - phrase.size() + 1);
  const uint8_t capital = upper(phrase.front());
  const std::array<char, 2> forms{static_cast<char>(capital),
                                  static_cast<char>(kCaseTables.lower[capital])};
  const auto next = [end](const char* from, char c) {
    const void* at = std::memchr(from, c, static_cast<size_t>(end - from));
    return at != nullptr ? static_cast<const char*>(at) : end;
  };
  std::array<const char*, 2> found{next(line.data(), forms[0]),
                                   forms[1] != forms[0] ? next(line.data(), forms[1]) : end};
  for (;;) {
    const size_t form = found[1] < found[0] ? 1 : 0;
    const char* at = found[form];
    if (at == end) {
      return false;
    }
    size_t k = 1;
    while (k < phrase.size() && upper(at[k]) == upper(phrase[k])) {
      ++k;
    }
    if (k == phrase.size()) {
      return true;
    }
    found[form] = next(at + 1, forms[form]);
  }
}

void DisplayManual(Reader& r) {
  ClearScreen(r);
  OpenManual(r, Location::PagerOpen);
  LineBreak(r);
  SetColour(r, kHighlight);
  WriteLine(r, "Loading....");
  SetColour(r, kNormal);
  LoadBlock(r);
  ClearScreen(r);
  PageLoop(r);
  // Leaving: the file is closed and the load state starts afresh next visit.
  CloseManual(r);
  r.NextLine = 0;
  r.PageRows = 0;
  r.LoadedCount = 0;
  r.LoadedBytes = 0;
  r.AllLoaded = false;
  ForgetLines(r);  // the text is not held between visits
}

}  // namespace vortread
