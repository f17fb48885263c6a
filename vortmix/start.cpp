// Start-up, adapter detection and the mode table.
#include <cstdint>
#include <memory>

#include "vortmix/vortmix.h"

namespace vortmix {

namespace {

// BIOS data area: the current video mode.
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kVideoModeByte = 0x49;

uint8_t ModeByte(const Vortmix& vm) {
  return vm.machine.Peek(kBiosData, kVideoModeByte);
}

// Sets BIOS mode `mode` directly or through the kit's screenmode and tells
// whether the mode byte then shows it.
bool ModeTakes(Vortmix& vm, ModeCall call, uint8_t mode) {
  SetModeBy(vm, call, mode);
  // The probes in DetectCapabilities each ask for a different number, so a byte left by the
  // preceding probe can't pass for success: if 0x12 is refused after 0x11 took, the byte still
  // reads 0x11 and the result is false.
  return ModeByte(vm) == mode;
}

// The automatic choice of SelectMode: true when it set a graphics mode.
bool ChooseAutomatically(Vortmix& vm) {
  // The first hit wins, so order is preference: a machine with both HasVga16 and HasEga640x350
  // gets V2, and Hercules goes ahead of either.
  if (vm.HasHercules) {
    // CommandText is empty on this path, and CurrentSweepScreen works from it as well as from the
    // display settings, so the Hercules choice is recorded here before the sweep runs.
    vm.CommandText = "H";
    SetMode(vm, ModeCode::H);
  } else if (vm.HasVga16) {
    SetMode(vm, ModeCode::V2);
  } else if (vm.HasEga640x350) {
    SetMode(vm, ModeCode::E4);
  } else if (vm.HasCga4) {
    SetMode(vm, ModeCode::C1);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The match is exact, and BuildCommandText keeps trailing blanks, so "V2 " finds nothing and
// SelectMode falls back to the character pattern.
const ModeEntry* FindModeCode(std::string_view code) {
  for (const ModeEntry& entry : kModeTable) {
    if (entry.code == code) {
      return &entry;
    }
  }
  return nullptr;
}

void SetModeBy(Vortmix& vm, ModeCall call, int16_t argument) {
  switch (call) {
    case ModeCall::Bios:
      vm.machine.SetVideoMode(static_cast<uint8_t>(argument));
      break;
    case ModeCall::Screenmode:
      vm.kit.screenmode(argument);
      break;
    case ModeCall::Hgraph:
      vm.kit.hgraph();
      break;
    case ModeCall::Vga13x:
      vm.kit.vga13x(argument);
      break;
    case ModeCall::Svga256:
      vm.kit.svga256(argument);
      break;
  }
}

void SetModeOnly(Vortmix& vm, ModeCode code) {
  // The code doubles as the row index, so kModeTable must keep the order of ModeCode; a row out of
  // place would set another mode.
  const ModeEntry& entry = kModeTable[static_cast<size_t>(code)];
  SetModeBy(vm, entry.call, entry.argument);
}

void SetMode(Vortmix& vm, ModeCode code) {
  const ModeEntry& entry = kModeTable[static_cast<size_t>(code)];
  vm.DisplayWidth = entry.width;
  vm.DisplayHeight = entry.height;
  vm.ColourCount = entry.colours;
  SetModeOnly(vm, code);
  vm.ModeFlag[static_cast<size_t>(code)] = true;
}

void BuildCommandText(Vortmix& vm) {
  std::string_view tail = vm.machine.CommandTail();
  // The cut comes before the trim, so leading blanks use up part of the 80: three blanks and 80
  // letters leave 77 letters.
  tail = tail.substr(0, Str80::kCapacity);
  Str80 text;
  for (const char c : tail) {
    text.Append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  std::string_view trimmed = text.view();
  while (!trimmed.empty() && trimmed.front() == ' ') {
    trimmed.remove_prefix(1);
  }
  vm.CommandText = trimmed;
}

void DetectCapabilities(Vortmix& vm) {
  vm.HasCga4 = ModeTakes(vm, ModeCall::Bios, 0x04);
  vm.HasCga2 = ModeTakes(vm, ModeCall::Bios, 0x06);
  if (MonoAdapterActive(vm.machine)) {
    vm.HasMonoAdapter = true;
    vm.HasHercules = StatusPortChanges(vm.machine);
    // With a mono adapter exactly one of HasHercules and NoGraphics ends up true; without one both
    // stay false.
    vm.NoGraphics = !vm.HasHercules;
  }
  int16_t monitor = 0;
  int16_t adapter = 0;
  vm.kit.isevga(&monitor, &adapter, &vm.EgaVgaMemory);
  // Without EGA or VGA memory these probes are skipped and their flags keep their initial false.
  if (vm.EgaVgaMemory > 0) {
    vm.HasEga320 = ModeTakes(vm, ModeCall::Bios, 0x0D);
    vm.HasEga640x200 = ModeTakes(vm, ModeCall::Screenmode, 0x0E);
    vm.HasEga640x350 = ModeTakes(vm, ModeCall::Bios, 0x10);
    vm.HasEgaMono = ModeTakes(vm, ModeCall::Screenmode, 0x0F);
    vm.HasVga2 = ModeTakes(vm, ModeCall::Screenmode, 0x11);
    vm.HasVga16 = ModeTakes(vm, ModeCall::Screenmode, 0x12);
    vm.HasMcga256 = ModeTakes(vm, ModeCall::Bios, 0x13);
  }
  TextMode3(vm);
}

void SelectMode(Vortmix& vm) {
  // When no graphics mode is found, the empty text matches none of the tests below and ends at the
  // character pattern.
  if (vm.CommandText.empty() && ChooseAutomatically(vm)) {
    SweepPattern(vm);
    return;
  }
  if (vm.CommandText == "M") {
    CharacterPattern(vm);
    return;
  }
  if (vm.CommandText == "REPORT") {
    CapabilityReport(vm);
    return;
  }
  if (const ModeEntry* entry = FindModeCode(vm.CommandText)) {
    SetMode(vm, entry->flag);
    SweepPattern(vm);
    return;
  }
  CharacterPattern(vm);
}

void VortmixMain(pc::Machine& machine) {
  // The program-wide state lives for the whole run; ~32 KB, kept off the stack.
  static_assert(sizeof(Vortmix) < 64 * 1024);
  auto vm = std::make_unique<Vortmix>(machine);
  FlushKeys(*vm);
  BuildCommandText(*vm);
  DetectCapabilities(*vm);
  const std::string_view text = vm->CommandText;
  // "/SS" has to be tested before "/S", which is a prefix of it; the other way round a slide show
  // would be taken for a picture name.
  if (text.starts_with("/SS")) {
    vm->ListMode = true;
    RunSlideShow(*vm);
  } else if (text.starts_with("/S")) {
    // Kept: the name starts at the 4th character ("/S NAME"): exactly one
    // character is taken to stand between, whatever it is.
    vm->PcxFileName = vm->CommandText.From(4);
    DisplayPcx(*vm);
  } else if (text.starts_with("/A")) {
    vm->ShowMode = true;
    RunShow(*vm);
  } else if (text.starts_with("/L")) {
    BouncingLines(*vm);
  } else {
    SelectMode(*vm);
  }
  machine.Exit(0);
}

}  // namespace vortmix
