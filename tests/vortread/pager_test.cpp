// Paging through manuals of every size: each step is a key and the page it
// must show (first slot and number of rows from the top of the screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/vortread/harness.h"
#include "vortread/reader.h"

namespace vortread_test {
namespace {

struct Step {
  const char* keys;
  int first_slot;
  int rows;
};

struct PagingCase {
  const char* name;
  int lines;
  std::vector<Step> steps;
};

// Rows [top, top + rows) show slots from `first_slot` (slots at or beyond
// `lines` are the empty end row); every other row of the window is empty.
void ExpectPage(const std::vector<std::string>& screen, int top, int first_slot, int rows,
                int lines, const std::string& where) {
  for (int row = 0; row < 25; ++row) {
    const int slot = first_slot + row - top;
    std::string expected;
    if (row >= top && row < top + rows && slot < std::min(lines, 10000)) {
      expected = LineText(slot);
    }
    EXPECT_EQ(screen[row], expected) << where << ", screen row " << row + 1;
  }
}

// clang-format off
const std::vector<PagingCase> kPagingCases = {
    {"ten lines", 10, {{"F2", 0, 11}, {"PgDn", 0, 11}, {"Space", 0, 11}}},
    {"twenty-two lines", 22, {{"F2", 0, 22}, {"PgDn", 22, 1}, {"Enter", 1, 22}, {"Down", 1, 22}}},
    {"thirty lines",
     30,
     {{"F2", 0, 22}, {"PgDn", 22, 9}, {"PgDn", 9, 22}, {"x", 9, 22}, {"End", 8, 22},
      {"PgDn", 30, 1}, {"PgDn", 9, 22}}},
    {"empty manual", 0, {{"F2", 0, 1}, {"PgDn", 0, 1}}},
    {"end on a short manual", 10, {{"F2", 0, 11}, {"End", 0, 11}}},
    {"page back",
     100,
     {{"F2", 0, 22}, {"PgUp", 0, 22}, {"PgDn", 22, 22}, {"PgDn", 44, 22}, {"PgUp", 22, 22},
      {"PgDn", 44, 22}, {"PgUp", 22, 22}, {"PgUp", 0, 22}, {"Right", 22, 22}}},
    {"several blocks, end and back",
     600,
     {{"F2", 0, 22}, {"PgDn", 22, 22}, {"PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn", 220, 22},
      {"PgDn", 242, 22}, {"PgDn", 264, 22}, {"End", 578, 22}, {"PgUp", 556, 22},
      {"PgDn", 578, 22}, {"PgDn", 600, 1}, {"PgDn", 579, 22}}},
    {"block end meets the end of the file",
     251,
     {{"End", 0, 0}, {"F2", 0, 22},
      {"PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn", 242, 10}, {"PgDn", 230, 22},
      {"End", 229, 22}, {"PgDn", 251, 1}, {"PgUp", 208, 22}}},
    {"page runs from one block into the next", 260,
     {{"F2", 0, 22}, {"PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn PgDn", 242, 19},
      {"PgDn", 239, 22}}},
    {"more lines than the table holds",
     10005,
     {{"F2", 0, 22}, {"End", 9978, 22}, {"PgDn", 10000, 1}, {"PgDn", 9979, 22},
      {"A-F2", 9979, 22}}},
};
// clang-format on

TEST(Pager, PagesShowTheSlotsOfEachStep) {
  for (const PagingCase& c : kPagingCases) {
    Session s;
    s.Manual(NumberedLines(c.lines));
    std::vector<int> snaps;
    for (const Step& step : c.steps) {
      s.Keys(step.keys);
      snaps.push_back(s.Snap());
    }
    s.Keys("Esc");
    const int menu = s.Snap();
    const host::HeadlessRun run = s.Run();
    EXPECT_EQ(run.exit_code, 0) << c.name;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.rows == 0) {
        continue;  // a key at the menu before the pager
      }
      ExpectPage(s.Screen(snaps[i]), 0, step.first_slot, step.rows, c.lines,
                 std::string(c.name) + ", step " + std::to_string(i + 1) + " (" + step.keys + ")");
    }
    EXPECT_EQ(s.Screen(menu)[0], "F1- Help") << c.name << ": Esc returns to the menu";
  }
}

TEST(Pager, EightyColumnLineLeavesAnEmptyRowAndScrollsThePage) {
  Session s;
  const std::string full(80, 'w');
  std::string manual;
  for (int i = 0; i < 22; ++i) {
    manual += (i < 2 ? full : LineText(i)) + "\r\n";
  }
  s.Manual(manual);
  s.Keys("F2");
  const host::HeadlessRun run = s.Run();
  const std::vector<std::string> rows = Rows(*run.machine);
  // The two long slots take two rows each, so the line break after slot 21
  // scrolls the window once: slot 0 leaves it, row 24 is blank.
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], full);
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], LineText(2));
  EXPECT_EQ(rows[22], LineText(21));
  EXPECT_EQ(rows[23], "");
  EXPECT_EQ(run.machine->Cursor().row, 23);
}

void FortyColumns(pc::Machine& machine) {
  machine.SetVideoMode(1);
  vortread::Entry(machine);
}

TEST(Pager, FortyColumnScreenWrapsLongLines) {
  Session s;
  s.Manual(std::string(50, 'q') + "\r\n" + std::string(40, 'r') + "\r\nend\r\n");
  const int menu = s.Snap();
  s.Keys("F2");
  const host::HeadlessRun run = s.Run(FortyColumns);
  ASSERT_EQ(run.machine->TextColumns(), 40);
  EXPECT_EQ(s.Screen(menu)[2], "F2- Display the manual");
  const std::vector<std::string> rows = Rows(*run.machine);
  EXPECT_EQ(rows[0], std::string(40, 'q'));
  EXPECT_EQ(rows[1], std::string(10, 'q'));
  EXPECT_EQ(rows[2], std::string(40, 'r'));
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], "end");
}

}  // namespace
}  // namespace vortread_test
