/*
 * Writes a handful of input files to one temporary directory, then puts a table of programs
 * through the headless host, one after another on the calling thread. Each table row becomes
 * pc::Settings and then one BoundedRun, in table order. The files have to exist before the loop,
 * since the runs find them through that directory. Nothing is judged here: exit codes and times go
 * back to the caller.
 */
#include "tests/bounded/bounded_runs.h"

#include <time.h>

#include <chrono>
#include <functional>
#include <random>

#include "host/headless/headless.h"
#include "tests/support/support.h"
#include "vort/vort.h"
#include "vortmix/vortmix.h"
#include "vortread/reader.h"

namespace bounded {
namespace {

// 160 KB of colour, cursor and text sequences: every line is read, the first
// 126 are drawn.
std::string AnsiFile() {
  // The fixed seed keeps the file the same from one run of the program to the next, so times can
  // be compared.
  std::mt19937 random(1);
  std::string text;
  while (text.size() < 160 * 1024) {
    text += "\x1b[" + std::to_string(30 + random() % 8) + ";" + std::to_string(40 + random() % 8) +
            "m" + std::string(1 + random() % 30, 'x') + "\x1b[3C" + "yy\x1b[5A\x1b[2Bz\r\n";
  }
  return text;
}

// 20 MB of keys for the menu, all due within the first second.
std::string BigScript() {
  // Six digits keep the fraction's size right: i = 5 gives 0.100005, where a bare 5 would read as
  // half a second. A line is 18 bytes, so about 1.11 million are written and the times start over
  // at 0.100000 after 900000 of them, out of order.
  std::string script;
  for (int i = 0; script.size() < 20'000'000; ++i) {
    script += "0." + std::to_string(100000 + i % 900000) + " key Down\n";
  }
  return script;
}

// Counts the calling thread alone, so a difference means something only when both readings come
// from the thread that does the work.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Case {
  std::string name;
  void (*entry)(pc::Machine&);
  std::vector<std::string> args;
  std::string machine = "svga";
  bool at_max = false;
  double idle_seconds = 0;
  std::string clock = "12:00:00";
  std::string script{};
  double limit = 0;  // 0: the run's `seconds` after the idle part
};

}  // namespace

std::vector<BoundedRun> RunAll(double seconds) {
  support::TempDir dir;
  dir.Write("BIG.ANS", AnsiFile());
  dir.Write("ANSI.SCR", "DISPLAY ANSI FILE BIG.ANS,DELAY 0\r\nLOOP\r\n");
  dir.Write("MONO.SCR",
            "DISPLAY ANSI FILE BIG.ANS,DELAY 0\r\nDISPLAY TEXT FILE BIG.ANS,DELAY 0\r\nLOOP\r\n");
  // Neither picture is written to the directory, so the show finds nothing to display.
  dir.Write("LIST.TXT", "2\r\nNONE.PCX\r\nNOTHERE.PCX\r\n");
  dir.Write("advertis.txt", "Vortelle\r\n");
  dir.Write("vortelle.doc", "a manual\r\nof lines\r\n");
  const std::vector<Case> cases = {
      {.name = "ANSI screen of 160 KB in a LOOP show",
       .entry = vortmix::VortmixMain,
       .args = {"/A", "ANSI.SCR"},
       .machine = "vga"},
      {.name = "20 MB script, limit 1 s",
       .entry = vortread::Entry,
       .args = {},
       .script = BigScript(),
       .limit = 1},
      // The text phase waits until the minute has moved on by five, at least
      // four minutes (from 12:04:59 to 12:09:00); the patterns follow.
      {.name = "vort /A2 at max (after 241 s of text)",
       .entry = vort::Entry,
       .args = {"/A2"},
       .at_max = true,
       .idle_seconds = 241,
       .clock = "12:04:59"},
      {.name = "three-line show on mono",
       .entry = vortmix::VortmixMain,
       .args = {"/A", "MONO.SCR"},
       .machine = "mono"},
      {.name = "vort SS with no showable picture, at max",
       .entry = vort::Entry,
       .args = {"SS", "LIST.TXT"},
       .at_max = true},
  };
  std::vector<BoundedRun> runs;
  for (const Case& c : cases) {
    BoundedRun run;
    run.name = c.name;
    run.at_max = c.at_max;
    run.idle_seconds = c.idle_seconds;
    // With `seconds` = 3 the script case gets 1, the /A2 case 241 + 3 = 244 and the others 3.
    run.limit_seconds = c.limit > 0 ? c.limit : c.idle_seconds + seconds;
    // A speed of 0 stands for max.
    pc::Settings settings = support::MakeSettings({.machine = c.machine,
                                                   .script = c.script,
                                                   .clock = c.clock,
                                                   .speed = c.at_max ? 0u : 1500000u,
                                                   .limit_seconds = run.limit_seconds,
                                                   .dos_directory = dir.path()});
    settings.keep_log_lines = false;
    // Timing starts once the settings are built, so copying the 20 MB script is left out, while
    // parsing it inside RunHeadless counts.
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ThreadCpuSeconds();
    const host::HeadlessRun result = host::RunHeadless(c.entry, c.args, settings);
    run.cpu_seconds = ThreadCpuSeconds() - cpu_start;
    run.real_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exit_code = result.exit_code;
    runs.push_back(run);
  }
  return runs;
}

}  // namespace bounded
