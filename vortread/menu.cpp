// Start-up, the menu of four keys, the help page, key reading and the
// "Error" line that ends the program on a failure it does not handle.
#include <string>
#include <string_view>

#include "vortread/reader.h"

namespace vortread {
namespace {

void WriteMenu(Reader& r) {
  ClearScreen(r);
  WriteLine(r, "F1- Help");
  LineBreak(r);
  WriteLine(r, "F2- Display the manual");
  LineBreak(r);
  WriteLine(r, "F3- Print the manual");
  LineBreak(r);
  WriteLine(r, "Esc- Quit");
}

}  // namespace

void WaitKey(Reader& r) {
  const pc::Key key = r.machine.ReadKey();
  // Extended keys come as NUL (or E0h from the grey keys) and a scan code.
  if (key.ascii == 0 || (key.ascii == 0xE0 && key.scan != 0)) {
    // Built from a list of two characters because a C string would stop at the NUL; F1, scan code
    // 3Bh, gives the two bytes of kF1Key.
    r.KeyText = std::string{'\0', static_cast<char>(key.scan)};
  } else {
    r.KeyText = std::string(1, static_cast<char>(key.ascii));
  }
}

void HelpScreen(Reader& r) {
  ClearScreen(r);
  WriteLine(r, "Pressing the F1 key gets you this screen.");
  LineBreak(r);
  WriteLine(r, "Pressing the F2 key lets you display the file on the screen.");
  LineBreak(r);
  WriteLine(r, "Use PgDn to go forward, PgUp to go back, and Esc to quit.  The F key lets");
  WriteLine(r, "you find a specific phrase, and the A key will let you search for that phrase ");
  WriteLine(r, "again.");
  LineBreak(r);
  WriteLine(r, "To move to the end of the file, use the End key.");
  LineBreak(r);
  WriteLine(r, "To print the file, just turn on your printer, make sure it's ready to go, and ");
  WriteLine(r, "press F3.");
  LineBreak(r);
  LineBreak(r);
  WriteText(r, "Press a key... ");
  // This key only ends the page: ReaderMenu redraws and waits for another before it compares
  // KeyText again.
  WaitKey(r);
}

// The outer loop redraws after a command has used the screen; an unknown key stays in the inner
// loop and leaves the menu as it is.
void ReaderMenu(Reader& r) {
  for (;;) {
    WriteMenu(r);
    bool redraw = false;
    while (!redraw) {
      WaitKey(r);
      if (r.KeyText == kEscKey) {
        ClearScreen(r);
        r.machine.Exit(0);
      }
      if (r.KeyText == kF1Key) {
        HelpScreen(r);
        redraw = true;
      } else if (r.KeyText == kF2Key) {
        DisplayManual(r);
        redraw = true;
      } else if (r.KeyText == kF3Key) {
        PrintManual(r);
        redraw = true;
      }
    }
  }
}

// Callers carry on as if their step had succeeded, so this must not return and relies on Exit
// ending the run.
void Fail(Reader& r, ErrorNumber number, Location location) {
  SetColour(r, kNormal);
  LineBreak(r);
  WriteLine(r, "Error " + std::to_string(static_cast<int>(number)) +
                   " at pgm-ctr: " + std::to_string(static_cast<int>(location)));
  // Does nothing when the manual is not open, so a failed open can end here too.
  CloseManual(r);
  r.machine.Exit(1);
}

void Entry(pc::Machine& machine) {
  if (machine.DosVersion().first < 2) {
    // The dollar sign ends the string for DOS and is not shown.
    machine.PrintDollar("Requires DOS 2/3.XX$");
    machine.Exit(1);
  }
  Reader r(machine);
  // A width of zero would make the last column, Columns - 1, negative when the screen is cleared.
  r.Columns = machine.TextColumns() > 0 ? machine.TextColumns() : 80;
  SetColour(r, kNormal);
  ReaderMenu(r);
}

}  // namespace vortread
