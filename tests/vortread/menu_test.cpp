// The menu, the help page, the way out, and the failures reported with the
// "Error" line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/vortread/harness.h"

namespace vortread_test {
namespace {

const std::vector<std::string> kMenu = {
    "F1- Help", "", "F2- Display the manual", "", "F3- Print the manual", "", "Esc- Quit"};

// Rows below the menu must be blank, so leftovers of an earlier page also fail here.
void ExpectMenu(const std::vector<std::string>& screen, const std::string& where) {
  for (size_t row = 0; row < 25; ++row) {
    EXPECT_EQ(screen[row], row < kMenu.size() ? kMenu[row] : "") << where << ", row " << row + 1;
  }
}

// "Error N at pgm-ctr: M" with M a number.
void ExpectErrorLine(const std::string& line, int number) {
  const std::string prefix = "Error " + std::to_string(number) + " at pgm-ctr: ";
  // The assertion leaves this helper when the prefix differs, which keeps the substr below from
  // starting past the end of a short line. It does not stop the calling test.
  ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
  const std::string location = line.substr(prefix.size());
  EXPECT_FALSE(location.empty());
  EXPECT_EQ(location.find_first_not_of("0123456789"), std::string::npos) << line;
}

TEST(Menu, OtherKeysAreIgnoredAndHelpReturnsToTheMenu) {
  Session s;  // no manual: menu and help work without it
  // No step has been added yet, so this is taken at 0.5 s, before the first key.
  const int start = s.Snap();
  // F2 with Shift, Ctrl or Alt must not count as F2, which would open the pager and, with no
  // manual here, end the run.
  s.Keys("x S-F2 C-F2 A-F2 Enter F4 PgDn");
  const int ignored = s.Snap();
  s.Keys("F1");
  const int help = s.Snap();
  // If this Esc also reached the menu, the program would quit and the snapshot after it would not
  // show the menu.
  s.Keys("Esc");  // any key leaves the help page, Esc included
  const int back = s.Snap();
  s.Keys("Esc");
  const host::HeadlessRun run = s.Run();

  ExpectMenu(s.Screen(start), "start");
  ExpectMenu(s.Screen(ignored), "after other keys");
  ExpectMenu(s.Screen(back), "after help");
  const std::vector<std::string> expected_help = {
      "Pressing the F1 key gets you this screen.",
      "",
      "Pressing the F2 key lets you display the file on the screen.",
      "",
      "Use PgDn to go forward, PgUp to go back, and Esc to quit.  The F key lets",
      "you find a specific phrase, and the A key will let you search for that phrase",
      "again.",
      "",
      "To move to the end of the file, use the End key.",
      "",
      "To print the file, just turn on your printer, make sure it's ready to go, and",
      "press F3.",
      "",
      "",
      "Press a key...",
  };
  const std::vector<std::string> shown = s.Screen(help);
  // The prompt's trailing blank is missing from the expected text because Screen trims each row;
  // the cursor test below covers it through the column.
  for (size_t row = 0; row < 25; ++row) {
    EXPECT_EQ(shown[row], row < expected_help.size() ? expected_help[row] : "")
        << "help row " << row + 1;
  }
  // Esc clears the screen and ends the run with status 0.
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& row : Rows(*run.machine)) {
    EXPECT_EQ(row, "");
  }
  EXPECT_EQ(run.machine->Cursor().row, 0);
}

TEST(Menu, CursorRestsUnderTheMenuAndAfterTheHelpPrompt) {
  Session s;
  const host::HeadlessRun at_menu = s.Run();
  // The menu fills rows 0 to 6, so the cursor waits at the start of row 7. Without any step the
  // run is switched off at 1 s, still in the menu.
  EXPECT_EQ(at_menu.machine->Cursor().row, 7);
  EXPECT_EQ(at_menu.machine->Cursor().column, 0);

  Session t;
  t.Keys("F1");
  const host::HeadlessRun at_help = t.Run();
  EXPECT_EQ(at_help.machine->Cursor().row, 14);
  EXPECT_EQ(at_help.machine->Cursor().column, 15);  // after "Press a key... "
}

TEST(Menu, MissingManualEndsWithError53WhereTheCursorWas) {
  struct Case {
    const char* key;
    int error_row;  // 0-based
  };
  // The error line appears one row below the cursor. Row 8 for F3 is just under the menu's resting
  // row 7, so the menu has not been cleared yet; row 1 for F2 fits a cursor at the top of the
  // screen.
  for (const Case c : {Case{"F2", 1}, Case{"F3", 8}}) {
    Session s;
    s.PrinterToFile();
    s.Keys(c.key);
    const host::HeadlessRun run = s.Run();
    EXPECT_EQ(run.exit_code, 1) << c.key;
    const std::vector<std::string> rows = Rows(*run.machine);
    ExpectErrorLine(rows[c.error_row], 53);
    EXPECT_EQ(run.machine->Cell(c.error_row, 0).attr, 0x07);
    EXPECT_NE(run.final_text.find("Error 53 at pgm-ctr: "), std::string::npos) << c.key;
    // This holds whether the printer file is empty or was never created, since both read as an
    // empty string.
    EXPECT_EQ(s.Printed(), "") << c.key;
  }
}

TEST(Menu, ManualThatIsADirectoryEndsWithAnErrorLine) {
  Session s;
  // The name exists but is a directory, so the number must differ from the 53 of a missing manual.
  std::filesystem::create_directory(std::filesystem::path(s.Dir()) / "vortelle.doc");
  s.Keys("F2");
  const host::HeadlessRun run = s.Run();
  EXPECT_EQ(run.exit_code, 1);
  ExpectErrorLine(Rows(*run.machine)[1], 75);  // cannot be opened as a file
}

TEST(Menu, ManualIsFoundWhateverTheCaseOfItsName) {
  Session s;
  s.WriteFile("VORTELLE.DOC", "capital name\r\n");
  s.Keys("F2");
  const host::HeadlessRun run = s.Run();
  EXPECT_EQ(Rows(*run.machine)[0], "capital name");
}

TEST(Menu, EmptyManualShowsOneEmptyRowAndCannotBePrinted) {
  // Two manuals count as empty: one of zero bytes, and one whose first byte is 1Ah, which ends the
  // text before "after". The literal is split because a hex escape would otherwise swallow the
  // letters a and f as further digits.
  for (const std::string& bytes : {std::string(), std::string("\x1A"
                                                              "after",
                                                              6)}) {
    Session s;
    s.Manual(bytes);
    s.PrinterToFile();
    s.Keys("F2");
    const int page = s.Snap();
    // With no lines to move to, PgDn must leave the same blank page and neither fail nor return to
    // the menu.
    s.Keys("PgDn");
    const int again = s.Snap();
    s.Keys("Esc");
    const int menu = s.Snap();
    // The pager accepts an empty manual but printing does not: "Printing..." is already on the
    // screen when the error ends the run, and nothing has reached the printer.
    s.Keys("F3");
    const host::HeadlessRun run = s.Run();
    for (const int snap : {page, again}) {
      for (const std::string& row : s.Screen(snap)) {
        EXPECT_EQ(row, "");
      }
    }
    EXPECT_EQ(s.Screen(menu)[0], "F1- Help");
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> rows = Rows(*run.machine);
    EXPECT_EQ(rows[0], "Printing...");
    ExpectErrorLine(rows[6], 62);
    EXPECT_EQ(s.Printed(), "");
  }
}

}  // namespace
}  // namespace vortread_test
