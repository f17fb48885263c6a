// Printing: the bytes that reach LPT1, the pause and abort between lines,
// and printer faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/vortread/harness.h"

namespace vortread_test {
namespace {

const std::string kFormFeed = "\x0C\r\n";

TEST(Print, EightyColumnRuleControlBytesAndFormFeed) {
  Session s;
  s.Manual("short\r\n" + std::string(80, 'x') + "\r\n" + std::string(100, 'y') + "\r\n\ttab\x0C" +
           std::string(78, 'z') + "\r\nlast");
  s.PrinterToFile();
  s.Keys("F3");
  const int menu = s.Snap();
  s.Keys("Esc");
  const host::HeadlessRun run = s.Run();
  EXPECT_EQ(s.Printed(), "short\r\n" + std::string(80, 'x') + "\r\n\r\n" + std::string(80, 'y') +
                             "\r\n" + std::string(20, 'y') + "\r\n\ttab\x0C" +
                             std::string(77, 'z') + "\r\nz\r\nlast\r\n" + kFormFeed);
  EXPECT_EQ(s.Screen(menu)[0], "F1- Help");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.machine->Hints().empty());
}

TEST(Print, EveryPrintingReadsTheManualAfresh) {
  Session s;
  s.Manual("one\r\ntwo\x1Anever printed\r\n");
  s.PrinterToFile();
  s.Keys("F3");
  s.Keys("F3");
  s.Run();
  const std::string once = "one\r\ntwo\r\n" + kFormFeed;
  EXPECT_EQ(s.Printed(), once + once);
}

TEST(Print, SpacePausesAndAnyKeyResumesWithTheNextLine) {
  Session s;
  s.Manual("one\r\ntwo\r\nthree\r\n");
  s.PrinterToFile();
  s.Keys("F3 Space");  // the space is seen after the first line
  const int paused = s.Snap();
  s.Keys("Esc");  // Esc at the prompt resumes, it does not abort
  s.Run();
  const std::vector<std::string> screen = s.Screen(paused);
  EXPECT_EQ(screen[0], "Printing...");
  EXPECT_EQ(screen[2], "Press space bar to pause printing, or Esc to quit.");
  EXPECT_EQ(screen[5], "Press any key to resume printing.");
  EXPECT_EQ(s.Printed(), "one\r\ntwo\r\nthree\r\n" + kFormFeed);

  Session u;  // other keys are consumed and ignored; the space is seen a line later
  u.Manual("one\r\ntwo\r\nthree\r\n");
  u.Printer("fault:paper:12");  // stops at "three", after the resume
  u.Keys("F3 x Space");
  const int later = u.Snap();
  u.Keys("Enter");
  const host::HeadlessRun resumed = u.Run();
  EXPECT_EQ(u.Screen(later)[5], "Press any key to resume printing.");
  EXPECT_EQ(
      std::string(resumed.machine->PrintedBytes().begin(), resumed.machine->PrintedBytes().end()),
      "one\r\ntwo\r\nth");
  // After the key the screen was cleared and the header written again.
  const std::vector<std::string> rows = Rows(*resumed.machine);
  EXPECT_EQ(rows[0], "Printing...");
  EXPECT_EQ(rows[2], "Press space bar to pause printing, or Esc to quit.");
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6].substr(0, 9), "Error 27 ");

  Session t;  // the cursor waits after the prompt's final blank
  t.Manual("one\r\ntwo\r\n");
  t.PrinterToFile();
  t.Keys("F3 Space");
  const host::HeadlessRun at_prompt = t.Run();
  EXPECT_EQ(at_prompt.machine->Cursor().row, 5);
  EXPECT_EQ(at_prompt.machine->Cursor().column, 34);
}

// A printer that fails at the closing form feed leaves the screen of the
// printing's last moment, with the error line under it.
TEST(Print, ScreenAtTheEndOfAPrintingAndItsAbort) {
  struct Case {
    const char* name;
    const char* keys;
    std::vector<std::string> rows;  // from row 6
  };
  const std::vector<Case> cases = {
      {"finished", "F3", {"Finished.", "", "Error 27"}},
      {"pause in the last line",
       "F3 Space x",
       {"Press any key to resume printing. Finished.", "", "Error 27"}},
      {"abort",
       "F3 Esc",
       {"Printing has been terminated.  The printer may still have data in its",
        "buffer.  If so, it will continue printing until the buffer is empty.", "", "Error 27"}},
  };
  for (const Case& c : cases) {
    Session s;
    s.Manual("only\r\n");
    s.Printer("fault:paper:6");  // "only" and CR LF are taken
    s.Keys(c.keys);
    const host::HeadlessRun run = s.Run();
    EXPECT_EQ(run.exit_code, 1) << c.name;
    const std::vector<std::string> rows = Rows(*run.machine);
    EXPECT_EQ(rows[0], "Printing...") << c.name;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(rows[5 + i].substr(0, c.rows[i].size()), c.rows[i]) << c.name << " row " << 6 + i;
    }
  }
}

TEST(Print, AbortSendsTheFormFeedAndReturnsToTheMenu) {
  Session s;
  s.Manual("one\r\ntwo\r\nthree\r\n");
  s.PrinterToFile();
  s.Keys("F3 Esc");
  const int menu = s.Snap();
  s.Run();
  EXPECT_EQ(s.Printed(), "one\r\n" + kFormFeed);
  EXPECT_EQ(s.Screen(menu)[0], "F1- Help");
}

TEST(Print, PrinterFaultsEndTheRunWithTheirErrorNumber) {
  struct Case {
    const char* printer;
    int error;
  };
  for (const Case c : {Case{"fault:paper:3", 27}, Case{"fault:io:0", 57},
                       Case{"fault:timeout:10", 24}, Case{"none", 24}}) {
    Session s;
    s.Manual("a line of the manual\r\nanother\r\n");
    s.Printer(c.printer);
    s.Keys("F3");
    const host::HeadlessRun run = s.Run();
    EXPECT_EQ(run.exit_code, 1) << c.printer;
    const std::string expected = "Error " + std::to_string(c.error) + " at pgm-ctr: ";
    EXPECT_EQ(Rows(*run.machine)[6].substr(0, expected.size()), expected) << c.printer;
    // Only a missing printer hints at the setting that gives one.
    EXPECT_EQ(run.machine->Hints().size(), c.printer == std::string("none") ? 1u : 0u) << c.printer;
  }
}

TEST(Print, OverLongLineIsCutAtTheLimitAndTheNextLineStillPrints) {
  Session s;
  const size_t limit = size_t{1} << 20;
  s.Manual(std::string(limit + limit / 2, 'q') + "\r\nnext\r\n");
  s.PrinterToFile();
  s.Keys("F3");
  s.Wait(30);  // a megabyte of printer bytes takes some 10 s
  s.Run();
  const std::string printed = s.Printed();
  EXPECT_EQ(static_cast<size_t>(std::count(printed.begin(), printed.end(), 'q')), limit);
  const std::string tail = "\r\nnext\r\n" + kFormFeed;
  ASSERT_GE(printed.size(), tail.size());
  EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);
}

}  // namespace
}  // namespace vortread_test
