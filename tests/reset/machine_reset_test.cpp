// A machine powered on again (Machine::Reset) after any other run runs a
// program exactly as a new machine does: the same screen, palette, BIOS data,
// files, printed bytes, log, exit code and virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "tests/support/support.h"
#include "vort/vort.h"
#include "vortherc/vortherc.h"
#include "vortmix/vortmix.h"
#include "vortread/reader.h"

namespace {

struct Case {
  std::string name;
  void (*entry)(pc::Machine&);
  std::vector<std::string> args;
  std::string machine;
  std::string script;
  bool print_to_file = false;
  double limit_seconds = 3600;
};

// Everything a run leaves that a program or a person could see.
struct Outcome {
  int exit_code = 0;
  int64_t now_us = 0;
  std::string mode;
  std::vector<uint8_t> screen;  // text memory, or the frame buffer
  std::vector<uint8_t> bios_data;
  std::vector<uint8_t> colours;  // palette registers, then the DAC
  pc::CursorState cursor;
  std::vector<uint8_t> printed;
  std::vector<std::string> log;
  std::vector<std::string> hints;
  std::string final_text;
  std::map<std::string, std::string> files;
  uint64_t file_operations = 0;
  uint64_t screen_writes = 0;
  uint64_t mode_generation = 0;
  uint64_t keys_arrived = 0;
};

// The package's files, an empty list and a manual, written afresh before
// every run so that each starts from the same directory.
void Restore(const support::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::filesystem::remove_all(entry.path());
  }
  for (const auto& entry : std::filesystem::directory_iterator(VORTELLE_PACKAGE_DIR)) {
    std::filesystem::copy_file(entry.path(), dir.Path(entry.path().filename().string()));
  }
  dir.Write("EMPTY.LST", "");
}

class Runner {
 public:
  explicit Runner(const support::TempDir& dir) : dir_(dir) {}

  // Runs `c` on a new machine (`reuse` false) or on this runner's machine
  // powered on again.
  Outcome Run(const Case& c, bool reuse) {
    Restore(dir_);
    pc::Settings settings = support::MakeSettings(
        {.machine = c.machine,
         .printer = c.print_to_file ? "file:" + dir_.Path("PRINTED.OUT") : "none",
         .limit_seconds = c.limit_seconds,
         .dos_directory = dir_.path()});
    std::vector<host::ScriptCommand> script;
    std::string error;
    EXPECT_TRUE(host::ParseScript(c.script, &script, &error)) << error;

    std::unique_ptr<host::HeadlessHost> fresh_host;
    std::unique_ptr<pc::Machine> fresh_machine;
    pc::Machine* machine = nullptr;
    host::HeadlessHost* host = nullptr;
    if (reuse && machine_) {
      host_.Restart(std::move(script));
      machine_->Reset(settings, c.args);
      machine = machine_.get();
      host = &host_;
    } else if (reuse) {
      host_.Restart(std::move(script));
      machine_ = std::make_unique<pc::Machine>(settings, c.args, host_);
      machine = machine_.get();
      host = &host_;
    } else {
      fresh_host = std::make_unique<host::HeadlessHost>(std::move(script));
      fresh_machine = std::make_unique<pc::Machine>(settings, c.args, *fresh_host);
      machine = fresh_machine.get();
      host = fresh_host.get();
    }
    Outcome out;
    try {
      c.entry(*machine);
    } catch (const pc::Halt& halt) {
      out.exit_code = halt.code;
    }
    machine->Finish(out.exit_code);
    host->Shutdown(*machine);
    Collect(*machine, &out);
    return out;
  }

 private:
  void Collect(pc::Machine& m, Outcome* out) {
    out->now_us = m.Now();
    out->mode = m.Mode().name;
    if (m.InGraphicsMode()) {
      const size_t size = static_cast<size_t>(m.Mode().width) * m.Mode().height;
      out->screen.assign(m.Pixels(), m.Pixels() + size);
    } else {
      const uint16_t segment = m.Mode().bios_mode == 7 ? 0xB000 : 0xB800;
      for (uint32_t at = 0; at < 0x8000; ++at) {
        out->screen.push_back(m.Peek(segment, static_cast<uint16_t>(at)));
      }
    }
    for (int at = 0; at < 256; ++at) {
      out->bios_data.push_back(m.Peek(0x40, static_cast<uint16_t>(at)));
    }
    for (int i = 0; i < 16; ++i) {
      out->colours.push_back(m.PaletteRegister(static_cast<uint8_t>(i)));
    }
    for (int i = 0; i < 256; ++i) {
      const pc::Rgb6 c = m.Dac(static_cast<uint8_t>(i));
      out->colours.insert(out->colours.end(), {c.r, c.g, c.b});
    }
    out->cursor = m.Cursor();
    out->printed.assign(m.PrintedBytes().begin(), m.PrintedBytes().end());
    out->log = m.LogLines();
    out->hints = m.Hints();
    out->final_text = m.FinalText();
    for (const std::string& name : dir_.List()) {
      out->files[name] = dir_.Read(name).value_or("(unreadable)");
    }
    out->file_operations = m.FileOperations();
    out->screen_writes = m.ScreenWrites();
    out->mode_generation = m.ModeGeneration();
    out->keys_arrived = m.KeysArrived();
  }

  const support::TempDir& dir_;
  host::HeadlessHost host_{{}};
  std::unique_ptr<pc::Machine> machine_;
};

void ExpectSame(const Outcome& reused, const Outcome& fresh) {
  EXPECT_EQ(reused.exit_code, fresh.exit_code);
  EXPECT_EQ(reused.now_us, fresh.now_us);
  EXPECT_EQ(reused.mode, fresh.mode);
  EXPECT_TRUE(reused.screen == fresh.screen) << "the screens differ";
  EXPECT_EQ(reused.bios_data, fresh.bios_data);
  EXPECT_EQ(reused.colours, fresh.colours);
  EXPECT_EQ(reused.cursor.row, fresh.cursor.row);
  EXPECT_EQ(reused.cursor.column, fresh.cursor.column);
  EXPECT_EQ(reused.cursor.start, fresh.cursor.start);
  EXPECT_EQ(reused.printed, fresh.printed);
  EXPECT_EQ(reused.log, fresh.log);
  EXPECT_EQ(reused.hints, fresh.hints);
  EXPECT_EQ(reused.final_text, fresh.final_text);
  EXPECT_EQ(reused.files, fresh.files);
  EXPECT_EQ(reused.file_operations, fresh.file_operations);
  EXPECT_EQ(reused.screen_writes, fresh.screen_writes);
  EXPECT_EQ(reused.mode_generation, fresh.mode_generation);
  EXPECT_EQ(reused.keys_arrived, fresh.keys_arrived);
}

// Runs of every program that leave different state behind: graphics and
// text modes of every adapter, a changed palette, a printer file, open files
// (the error report), keys left in the buffer, the limit and a stop.
const std::vector<Case> kCases = {
    {"vortmix show on a VGA", vortmix::VortmixMain, {"/A", "lumirun.scr"}, "vga", "26 off"},
    {"vort slide show on an SVGA", vort::Entry, {"SS", "vortlist.txt"}, "svga", "7 off"},
    {"vortread printing on an EGA",
     vortread::Entry,
     {},
     "ega",
     "1 key F3; 30 key Esc; 31 off",
     true},
    {"vortherc on a Hercules card", vortherc::VorthercMain, {}, "hercules", "3 off"},
    {"vort unattended, to the limit", vort::Entry, {"/A2"}, "svga", "", false, 4},
    {"vort slide show of an empty list, stopped at the report",
     vort::Entry,
     {"SS", "EMPTY.LST"},
     "svga",
     "2 off"},
    {"vort refusing a CGA", vort::Entry, {}, "cga", "2 off"},
    {"vortmix refusing its argument on an MCGA, keys left over",
     vortmix::VortmixMain,
     {"/Q"},
     "mcga",
     "0.5 key a b c d e f g h i j k l m n o p q r; 2 off"},
};

TEST(MachineReset, RunsEveryProgramAsANewMachineDoesAfterAnyOtherRun) {
  support::TempDir dir;
  Runner runner(dir);
  std::vector<Outcome> fresh;
  for (const Case& c : kCases) {
    fresh.push_back(runner.Run(c, /*reuse=*/false));
  }
  // Forward and then backward on one machine: every run follows two
  // different ones.
  std::vector<size_t> order;
  for (size_t i = 0; i < kCases.size(); ++i) {
    order.push_back(i);
  }
  for (size_t i = kCases.size(); i-- > 0;) {
    order.push_back(i);
  }
  for (size_t i : order) {
    SCOPED_TRACE(kCases[i].name);
    ExpectSame(runner.Run(kCases[i], /*reuse=*/true), fresh[i]);
  }
  // The runs do differ from each other, so equal outcomes mean something.
  EXPECT_NE(fresh[0].mode, fresh[1].mode);
  EXPECT_FALSE(fresh[2].printed.empty());
  EXPECT_EQ(fresh[4].exit_code, 3);
}

}  // namespace
