// Pictures: one PCX file in the mode that fits the adapter, and the slide
// show of a picture list.
#include <array>
#include <string>
#include <string_view>

#include "vortmix/asmkit/pcx.h"
#include "vortmix/vortmix.h"

namespace vortmix {
namespace {

constexpr int16_t kAny = 0;
constexpr std::string_view kCannotDisplay = "Unable to display graphic.";
constexpr int16_t kSlideSeconds = 5;
constexpr int16_t kListSize = 100;
// Kept: the hundredth name of a list (position 99) is read but never shown.
constexpr int16_t kListWrap = 99;

struct PictureMode {
  int16_t colours;      // kAny: any
  int16_t width;        // kAny: any
  int16_t height;       // kAny: any
  bool Vortmix::*flag;  // nullptr: none needed
  ModeCall call;
  int16_t argument;
};

// colours, width, height, capability needed, how the mode is set, argument;
// the first row that fits wins.
constexpr std::array<PictureMode, 10> kPictureModes{{
    {256, kAny, kAny, nullptr, ModeCall::Bios, 0x13},
    {16, 640, 480, &Vortmix::HasVga16, ModeCall::Screenmode, 18},
    {16, 640, 350, &Vortmix::HasEga640x350, ModeCall::Bios, 0x10},
    {16, 640, 200, &Vortmix::HasEga640x200, ModeCall::Screenmode, 14},
    {16, 320, kAny, &Vortmix::HasEga320, ModeCall::Bios, 0x0D},
    {2, 640, 480, &Vortmix::HasVga2, ModeCall::Screenmode, 17},
    {2, 640, 200, &Vortmix::HasCga2, ModeCall::Bios, 0x06},
    {2, kAny, kAny, &Vortmix::HasVga2, ModeCall::Screenmode, 17},
    {2, kAny, kAny, &Vortmix::HasCga2, ModeCall::Bios, 0x06},
    {kAny, kAny, kAny, &Vortmix::HasHercules, ModeCall::Hgraph, 0},
}};

bool Fits(int16_t want, int16_t value) {
  return want == kAny || want == value;
}

// Sets the first mode of the table that fits the picture; false when none.
bool SetPictureMode(Vortmix& vm, int16_t colours, int16_t width, int16_t height) {
  for (const PictureMode& row : kPictureModes) {
    if (!Fits(row.colours, colours) || !Fits(row.width, width) || !Fits(row.height, height)) {
      continue;
    }
    if (row.flag != nullptr && !(vm.*row.flag)) {
      continue;
    }
    switch (row.call) {
      case ModeCall::Bios:
        vm.machine.SetVideoMode(static_cast<uint8_t>(row.argument));
        break;
      case ModeCall::Screenmode:
        vm.kit.screenmode(row.argument);
        break;
      default:
        vm.kit.hgraph();
        break;
    }
    return true;
  }
  return false;
}

// Why the one picture of /S was not shown, for the person at the keyboard
// (standard error after the run; the screen keeps its one line).
void HintWhyNotShown(Vortmix& vm, int16_t status) {
  if (!vm.machine.TakesHints()) {
    return;
  }
  const std::string_view name = vm.PcxFileName;
  std::string hint = "cannot show the picture: ";
  if (name.find_first_not_of(' ') == std::string_view::npos) {
    hint += "no picture named: give one after the option, as in vortmix /S LUMI16.PCX";
  } else {
    hint += '"';
    hint += name.substr(0, 80);
    hint += '"';
    if (status == asmkit::pcx_status::kCannotOpen) {
      hint += " cannot be opened: it is neither here nor in the package folder, or unreadable";
    } else if (status == asmkit::pcx_status::kDone) {
      hint += " has colours or a size that this PC's adapter cannot show";
    } else {
      hint += " is no PCX picture that vortmix shows";
    }
  }
  vm.machine.Hint(hint);
}

[[noreturn]] void EndWithMessage(Vortmix& vm) {
  TextMode3(vm);
  PrintLine(vm, kCannotDisplay);
  vm.machine.Exit(0);
}

}  // namespace

void DisplayPcx(Vortmix& vm) {
  if (!vm.ShowMode) {
    if (vm.ListMode) {
      vm.PcxFileName = vm.PictureList[static_cast<size_t>(vm.PicturePosition)];
    } else {
      vm.PcxFileName = vm.CommandText.From(4);
    }
  }
  int16_t hdpi = 0;
  int16_t vdpi = 0;
  int16_t colours = 0;
  int16_t planes = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t status = 0;
  asmkit::pcxinfo(vm.machine, vm.PcxFileName, &hdpi, &vdpi, &colours, &planes, &width, &height,
                  &status);
  bool shown = false;
  if (status == asmkit::pcx_status::kDone) {
    vm.ColourCount = colours;
    shown = SetPictureMode(vm, colours, width, height);
  }
  if (shown) {
    int16_t load_status = 0;
    asmkit::loadpcx(vm.machine, vm.PcxFileName, &load_status);  // a failure is not reported
    if (vm.ShowMode || vm.ListMode) {
      return;
    }
    WaitKey(vm);
    TextMode3(vm);
    vm.machine.Exit(0);
  }
  if (!vm.ShowMode) {
    if (!vm.ListMode) {
      HintWhyNotShown(vm, status);
    }
    EndWithMessage(vm);
  }
  TextMode3(vm);
  PrintLine(vm, kCannotDisplay);
}

void RunSlideShow(Vortmix& vm) {
  vm.ListMode = true;
  uint16_t handle = 0;
  if (vm.machine.Open(vm.CommandText.From(5), pc::Access::Read, &handle) != pc::dos_error::kNone) {
    EndWithMessage(vm);  // no list: nothing to show
  }
  {
    LineReader reader(vm.machine, handle);
    for (int16_t i = 0; i < kListSize; ++i) {
      Str80& name = vm.PictureList[static_cast<size_t>(i)];
      reader.Read(&name);
      if (name.empty()) {  // also what a read at the end of the file gives
        break;
      }
    }
  }
  vm.machine.Close(handle);
  if (vm.PictureList[0].empty()) {
    EndWithMessage(vm);  // would cycle on nothing for ever
  }

  vm.PicturePosition = 0;
  for (;;) {
    if (vm.PicturePosition == kListWrap ||
        vm.PictureList[static_cast<size_t>(vm.PicturePosition)].empty()) {
      vm.PicturePosition = 0;
    }
    DisplayPcx(vm);
    if (ReadKeyText(vm).IsKey()) {
      TextMode3(vm);
      vm.machine.Exit(0);
    }
    vm.kit.delay(kSlideSeconds);
    ++vm.PicturePosition;
  }
}

}  // namespace vortmix
