// Start-up: command text, detection on every profile, the automatic choice
// and the mode codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mix_harness.h"
#include "vortmix/vortmix.h"

namespace vortmix {
namespace {

struct Detected {
  pc::Profile profile;
  // C4 C2 Mono Herc NoGfx E320 E640x200 E640x350 EMono V2 V16 M256
  std::string flags;
  int16_t memory;
  const char* automatic;  // the mode the automatic choice sets; "" = none
};

std::string FlagString(const Vortmix& vm) {
  const bool flags[] = {vm.HasCga4,    vm.HasCga2,   vm.HasMonoAdapter, vm.HasHercules,
                        vm.NoGraphics, vm.HasEga320, vm.HasEga640x200,  vm.HasEga640x350,
                        vm.HasEgaMono, vm.HasVga2,   vm.HasVga16,       vm.HasMcga256};
  std::string text;
  for (const bool flag : flags) {
    text += flag ? '1' : '0';
  }
  return text;
}

const std::vector<Detected> kProfiles = {
    {pc::Profile::Svga, "110000000000", 256, "0x12 640x480x16"},
    {pc::Profile::Vga, "110000000000", 256, "0x12 640x480x16"},
    {pc::Profile::Mcga, "110000000000", 0, "0x04 320x200x4"},
    {pc::Profile::Ega, "110000000000", 256, "0x10 640x350x16"},
    {pc::Profile::Cga, "110000000000", 0, "0x04 320x200x4"},
    {pc::Profile::Hercules, "001100000000", 0, "hgraph 720x348x2"},
    {pc::Profile::Mono, "001010000000", 0, ""},
};

// The EGA/VGA mode flags each profile adds to the table above.
std::string WithEgaVga(pc::Profile profile, std::string flags) {
  if (profile == pc::Profile::Svga || profile == pc::Profile::Vga) {
    flags.replace(5, 7, "1111111");
  } else if (profile == pc::Profile::Ega) {
    flags.replace(5, 7, "1111000");
  }
  return flags;
}

TEST(DetectCapabilities, FindsWhatEachAdapterHasAndEndsInText) {
  for (const Detected& d : kProfiles) {
    SCOPED_TRACE(std::string(pc::ProfileName(d.profile)));
    mixtest::Bench bench(d.profile);
    Vortmix vm(bench.machine);
    DetectCapabilities(vm);
    EXPECT_EQ(FlagString(vm), WithEgaVga(d.profile, d.flags));
    EXPECT_EQ(vm.EgaVgaMemory, d.memory);
    EXPECT_FALSE(bench.machine.InGraphicsMode());
    EXPECT_EQ(bench.machine.TextColumns(), 80);
  }
}

TEST(SelectMode, AutomaticChoiceOnEveryProfile) {
  for (const Detected& d : kProfiles) {
    SCOPED_TRACE(std::string(pc::ProfileName(d.profile)));
    const host::HeadlessRun run =
        host::RunHeadless(VortmixMain, {}, mixtest::Headless(d.profile, "2 key Esc"));
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> modes = mixtest::ModesSet(*run.machine);
    // After detection's last text mode: the pattern's mode, then text at the end.
    std::vector<std::string> after;
    bool seen_text = false;
    for (const std::string& mode : modes) {
      if (seen_text) {
        after.push_back(mode);
      }
      if (mode.starts_with("0x03") || mode.starts_with("0x07")) {
        seen_text = true;
      }
    }
    if (*d.automatic != '\0') {
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.front(), d.automatic);
    } else {
      // The character pattern: no graphics mode after detection.
      for (const std::string& mode : after) {
        EXPECT_TRUE(mode.ends_with("80x25x2") || mode.ends_with("80x25x16")) << mode;
      }
    }
    EXPECT_FALSE(run.machine->InGraphicsMode()) << "leaves in text mode";
  }
}

TEST(CommandText, UpperCasedLeadingBlanksGoneTrailingKeptCutAt80) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, ""},
      {{"v1"}, "V1"},
      {{"  v1 "}, "V1 "},
      {{"/s", "pic.pcx"}, "/S PIC.PCX"},
      {{std::string(77, ' ') + "V1"}, "V1"},
      {{std::string(78, ' ') + "V1"}, "V"},  // the tail's 81st character is cut
      {{std::string(100, 'x')}, std::string(79, 'X')},
  };
  for (const auto& [args, text] : cases) {
    pc::Settings settings = mixtest::Headless(pc::Profile::Vga);
    host::HeadlessHost headless({});
    pc::Machine machine(settings, args, headless);
    Vortmix vm(machine);
    BuildCommandText(vm);
    EXPECT_EQ(vm.CommandText.view(), text);
  }
}

// The mode each code sets (the log line of the first mode after detection);
// with no mode after detection, either the character pattern's blocks or,
// for a mode the adapter lacks, a sweep that draws nothing in text mode.
TEST(SelectMode, EveryModeCodeSetsItsMode) {
  constexpr const char* kBlocks = "blocks";
  constexpr const char* kBlank = "blank";
  struct Case {
    std::string argument;
    pc::Profile profile;
    const char* mode;  // a log line, kBlocks or kBlank
  };
  const std::vector<Case> cases = {
      {"C1", pc::Profile::Svga, "0x04 320x200x4"},
      {"C1A", pc::Profile::Svga, "0x05 320x200x4"},
      {"C2", pc::Profile::Svga, "0x06 640x200x2"},
      {"H", pc::Profile::Hercules, "hgraph 720x348x2"},
      {"A", pc::Profile::Svga, kBlank},  // 40h is on no profile
      {"E1", pc::Profile::Svga, "0x0d 320x200x16"},
      {"E2", pc::Profile::Svga, "0x0e 640x200x16"},
      {"E3", pc::Profile::Ega, "0x0f 640x350x4"},
      {"E4", pc::Profile::Svga, "0x10 640x350x16"},
      {"V1", pc::Profile::Svga, "0x11 640x480x2"},
      {"V2", pc::Profile::Svga, "0x12 640x480x16"},
      {"V3", pc::Profile::Svga, "0x13 320x200x256"},
      {"V4", pc::Profile::Vga, "vga13x-1 320x240x256"},
      {"V5", pc::Profile::Vga, "vga13x-2 320x400x256"},
      {"V6", pc::Profile::Vga, "vga13x-3 360x480x256"},
      {"VS1", pc::Profile::Svga, "0x6a 800x600x16"},
      {"S", pc::Profile::Svga, "0x100 640x400x256"},
      {" v1", pc::Profile::Svga, "0x11 640x480x2"},
      {"M", pc::Profile::Svga, kBlocks},
      {"V1 ", pc::Profile::Svga, kBlocks},
      {"REPORTS", pc::Profile::Svga, kBlocks},
      {"XYZ", pc::Profile::Svga, kBlocks},
      {"V4", pc::Profile::Ega, kBlank},  // not on the adapter: drawn in text mode
      {"S", pc::Profile::Vga, kBlank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + " on " + std::string(pc::ProfileName(c.profile)));
    const host::HeadlessRun run =
        host::RunHeadless(VortmixMain, {c.argument}, mixtest::Headless(c.profile, "1.5 off"));
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> modes = mixtest::ModesSet(*run.machine);
    const size_t detection_modes = [&] {
      mixtest::Bench bench(c.profile);
      Vortmix vm(bench.machine);
      DetectCapabilities(vm);
      return mixtest::ModesSet(bench.machine).size();
    }();
    ASSERT_GE(modes.size(), detection_modes);
    const std::vector<std::string> after(modes.begin() + static_cast<long>(detection_modes),
                                         modes.end());
    if (c.mode == kBlocks || c.mode == kBlank) {
      EXPECT_TRUE(after.empty()) << after.front();
      ASSERT_FALSE(run.machine->InGraphicsMode());
      int blocks = 0;
      for (int row = 0; row < 25; ++row) {
        const std::string text = mixtest::Row(*run.machine, row);
        blocks += static_cast<int>(
            std::count_if(text.begin(), text.end(), [](char ch) { return ch != ' '; }));
      }
      EXPECT_EQ(blocks > 0, c.mode == kBlocks) << blocks << " characters on the screen";
    } else {
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.front(), c.mode);
    }
  }
}

TEST(SelectMode, DisplaySettingsAndFlagsOfEachCode) {
  for (const ModeEntry& entry : kModeTable) {
    SCOPED_TRACE(std::string(entry.code));
    mixtest::Bench bench(pc::Profile::Svga);
    Vortmix vm(bench.machine);
    SetMode(vm, entry.flag);
    EXPECT_EQ(vm.ModeFlag[static_cast<size_t>(entry.flag)], true);
    EXPECT_EQ(std::count(vm.ModeFlag.begin(), vm.ModeFlag.end(), true), 1);
    if (bench.machine.InGraphicsMode()) {
      EXPECT_EQ(bench.machine.Mode().width, vm.DisplayWidth);
      EXPECT_EQ(bench.machine.Mode().height, vm.DisplayHeight);
      // 0Fh holds four values of which the pattern uses two.
      const int colours = entry.code == "E3" ? 2 : bench.machine.Mode().colours;
      EXPECT_EQ(colours, vm.ColourCount);
    }
  }
}

}  // namespace
}  // namespace vortmix
