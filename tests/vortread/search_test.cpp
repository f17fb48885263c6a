// The search behind F and A: case rules, continuing after the last hit,
// silent failure, loading blocks as it goes, and the phrase entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vortread/harness.h"

namespace vortread_test {
namespace {

// 320 lines over two blocks; the phrase in several case forms.
std::vector<std::string> SearchManual() {
  std::vector<std::string> lines;
  for (int i = 0; i < 320; ++i) {
    lines.push_back(LineText(i));
  }
  lines[0] = "xyz at the start";
  lines[30] = "upper XYZ here";
  lines[50] = "mixed Xyz here";
  lines[70] = "lower xyz here";
  lines[300] = "late Xyz";
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

struct Expected {
  int first_slot;  // -1: no page expected (only the header row)
  int rows;
};

// After A, row 1 holds the "Searching for: " line and the page follows. After
// F the "Find: " row stands above it, until a full page scrolls it away.
void ExpectSearchPage(const std::vector<std::string>& screen, const std::string& find_row,
                      const std::string& header, const std::vector<std::string>& lines,
                      Expected page, const std::string& where) {
  int top = 0;
  if (!find_row.empty()) {
    EXPECT_EQ(screen[0], find_row) << where;
    top = 1;
  }
  EXPECT_EQ(screen[top], header) << where;
  for (int row = top + 1; row < 25; ++row) {
    const int slot = page.first_slot + row - top - 1;
    const bool on_page = row - top <= page.rows && slot < static_cast<int>(lines.size());
    EXPECT_EQ(screen[row], on_page ? lines[slot] : "") << where << ", screen row " << row + 1;
  }
}

TEST(Search, LowerCasePhraseIgnoresCaseAndFailureStartsAgain) {
  const std::vector<std::string> lines = SearchManual();
  Session s;
  s.Manual(Join(lines));
  s.Keys("F2");
  s.Keys("F");
  s.Type("xyz");
  s.Keys("Enter");
  std::vector<int> snaps{s.Snap()};
  for (int i = 0; i < 6; ++i) {
    s.Keys("a");
    snaps.push_back(s.Snap());
  }
  const host::HeadlessRun run = s.Run();
  // Slot 0 is found first; the later block is read by the search itself; after
  // the last hit the page begins one line above the page on screen (321 - 23).
  const std::vector<Expected> pages = {{0, 22},   {30, 22},  {50, 22}, {70, 22},
                                       {300, 21}, {298, 22}, {0, 22}};
  for (size_t i = 0; i < pages.size(); ++i) {
    ExpectSearchPage(s.Screen(snaps[i]), "", "Searching for: xyz", lines, pages[i],
                     "search " + std::to_string(i + 1));
  }
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Search, PhraseAndLastHitOutliveThePagerVisit) {
  const std::vector<std::string> lines = SearchManual();
  Session s;
  s.Manual(Join(lines));
  s.Keys("F2");
  s.Keys("F");
  s.Type("xyz");
  s.Keys("Enter");
  s.Keys("A");  // slot 30
  s.Keys("Esc");
  s.Keys("F2");  // a new visit reads the manual again from its first line
  const int fresh = s.Snap();
  s.Keys("A");
  const int next = s.Snap();
  s.Run();
  const std::vector<std::string> screen = s.Screen(fresh);
  EXPECT_EQ(screen[0], lines[0]);
  EXPECT_EQ(screen[21], lines[21]);
  ExpectSearchPage(s.Screen(next), "", "Searching for: xyz", lines, {50, 22}, "next visit");
}

TEST(Search, PhraseWithCapitalsMatchesExactly) {
  const std::vector<std::string> lines = SearchManual();
  Session s;
  s.Manual(Join(lines));
  s.Keys("F2");
  s.Keys("End");
  s.Keys("PgDn");  // the end wait
  s.Keys("F");
  s.Type("Xyz");
  s.Keys("Enter");
  const int first = s.Snap();
  s.Keys("A");
  const int second = s.Snap();
  s.Keys("A");
  const int failed = s.Snap();
  s.Keys("A");
  const int again = s.Snap();
  s.Run();
  ExpectSearchPage(s.Screen(first), "", "Searching for: Xyz", lines, {50, 22}, "first");
  ExpectSearchPage(s.Screen(second), "", "Searching for: Xyz", lines, {300, 21}, "second");
  ExpectSearchPage(s.Screen(failed), "", "Searching for: Xyz", lines, {298, 22}, "failed");
  ExpectSearchPage(s.Screen(again), "", "Searching for: Xyz", lines, {50, 22}, "again");
}

TEST(Search, PromptAndSearchLineAreHighlighted) {
  Session s;
  s.Manual(Join(SearchManual()));
  s.Keys("F2");
  s.Keys("F");
  s.Type("xy");
  const int prompt = s.Snap();
  const host::HeadlessRun at_prompt = s.Run();
  EXPECT_EQ(s.Screen(prompt)[0], "Find: xy");
  const pc::CursorState cursor = at_prompt.machine->Cursor();
  EXPECT_EQ(cursor.row, 0);
  EXPECT_EQ(cursor.column, 8);
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(at_prompt.machine->Cell(0, column).attr, 0x70) << "column " << column;
  }

  Session t;
  t.Manual(Join(SearchManual()));
  t.Keys("F2");
  t.Keys("F");
  t.Type("xyz");
  t.Keys("Enter");
  const host::HeadlessRun searched = t.Run();
  const pc::Machine& m = *searched.machine;
  EXPECT_EQ(m.Cell(0, 0).attr, 0x70);
  EXPECT_EQ(m.Cell(0, 17).attr, 0x70);
  EXPECT_EQ(m.Cell(1, 0).attr, 0x07);
  EXPECT_EQ(m.Cell(1, 0).ch, 'x');
  EXPECT_EQ(m.Cursor().row, 23);
}

TEST(Search, EntryRulesPickThePhrase) {
  // Slot 3 holds the comma phrase, slot 7 only the letter a.
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) {
    lines.push_back(LineText(i));
  }
  lines[0] = "";
  lines[1] = "";
  lines[3] = "a, b";
  lines[7] = "an a";
  lines[9] = "x a, b";
  Session s;
  s.Manual(Join(lines));
  s.Keys("F2");
  s.Keys("A");  // before any F: the empty phrase finds the first non-empty line
  const int empty = s.Snap();
  s.Keys("F");
  s.Keys("Space Tab");
  s.Type("\"a, b\"");
  s.Keys("Enter");
  const int quoted = s.Snap();
  s.Keys("F");
  s.Type("a, b");
  s.Keys("Enter");
  const int comma = s.Snap();
  s.Keys("F");
  s.Type("qqq");
  s.Keys("Esc");
  s.Type("x bq");
  s.Keys("Backspace Left");
  s.Type("a,");
  s.Keys("Enter");
  const int edited = s.Snap();
  s.Run();
  // Short pages: the "Find: " row stays on row 1, with the entry as typed
  // (a tab shows as its glyph).
  ExpectSearchPage(s.Screen(empty), "", "Searching for:", lines, {2, 11}, "empty phrase");
  ExpectSearchPage(s.Screen(quoted), "Find:  \u25CB\"a, b\"", "Searching for: a, b", lines, {3, 10},
                   "quoted");
  ExpectSearchPage(s.Screen(comma), "Find: a, b", "Searching for: a", lines, {7, 6}, "comma");
  ExpectSearchPage(s.Screen(edited), "Find: x a,", "Searching for: x a", lines, {9, 4}, "edited");
}

TEST(Search, EntryTakesAtMost255Characters) {
  // Only slot 2 holds the first 255 typed characters; the whole typing is in
  // no line.
  const std::string taken = std::string(250, 'k') + "mnopq";
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) {
    lines.push_back(LineText(i));
  }
  lines[2] = taken + "zz";
  Session s;
  s.Manual(Join(lines));
  s.Keys("F2");
  s.Keys("F");
  const std::string typed = taken + "rstuv";
  for (size_t at = 0; at < typed.size(); at += 15) {
    s.Type(typed.substr(at, 15));
  }
  const int entry = s.Snap();
  s.Keys("Enter");
  const int found = s.Snap();
  s.Run();
  const std::vector<std::string> echo = s.Screen(entry);
  EXPECT_EQ(echo[0] + echo[1] + echo[2] + echo[3], "Find: " + taken);
  EXPECT_EQ(echo[4], "");
  // The page from slot 2 ends with slot 23 on the last row above the blank
  // one (a failed search would show slots 0 to 21).
  const std::vector<std::string> page = s.Screen(found);
  EXPECT_EQ(page[21], lines[22]);
  EXPECT_EQ(page[22], lines[23]);
  EXPECT_EQ(page[23], "");
}

TEST(Search, LinesAfterTheTableIsFullAreNeverSearched) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i) {
    lines.push_back(LineText(i));
  }
  Session s;
  s.Manual(Join(lines) + "needle\r\n");
  s.Keys("F2");
  s.Keys("F");
  s.Type("needle");
  s.Keys("Enter");
  const int failed = s.Snap();
  s.Keys("End");
  const int end = s.Snap();
  const host::HeadlessRun run = s.Run();
  ExpectSearchPage(s.Screen(failed), "", "Searching for: needle", lines, {0, 22}, "failed");
  EXPECT_EQ(s.Screen(end)[21], lines[9999]);
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
}  // namespace vortread_test
