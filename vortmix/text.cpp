// The text display of the show and the F1 help page.
#include "vortmix/vortmix.h"

namespace vortmix {

void TextDisplay(Vortmix& vm) {
  pc::Machine& m = vm.machine;
  TextMode3(vm);
  if (vm.TextFileName.empty()) {
    vm.TextFileName = "lumirun.txt";
  }
  uint16_t handle = 0;
  // Any failure to open (not only "not found") gets the message: a
  // directory or an unreadable file cannot be shown either.
  if (m.Open(vm.TextFileName, pc::Access::Read, &handle) != pc::dos_error::kNone) {
    PrintLine(vm, "Can't find text file.");
    return;
  }
  LineReader reader(m, handle);
  Str80 line;
  for (;;) {
    const LineStatus status = reader.Read(&line);
    PrintLine(vm, line);
    if (status == LineStatus::EndOfFile) {
      break;
    }
  }
  m.Close(handle);
  m.SetCursorPosition(26, 80);  // off the screen: hides the cursor
}

void HelpPage(Vortmix& vm) {
  TextMode3(vm);
  PrintLine(vm, "No help screens available yet.");
  PrintLineEnd(vm);
  Print(vm, "Press any key to return. ");
  WaitKey(vm);
  for (size_t i = 0; i < vm.ModeFlag.size(); ++i) {
    if (vm.ModeFlag[i]) {
      SetModeOnly(vm, static_cast<ModeCode>(i));
      return;
    }
  }
  TextMode3(vm);
}

}  // namespace vortmix
