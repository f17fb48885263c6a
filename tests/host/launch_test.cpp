#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/support.h"

namespace {

using support::RunProcess;

TEST(Launch, FinalTextGoesToStandardOutput) {
  const auto r = RunProcess(VORTELLE_PROBE, {"text"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "hello\n\u2554\u2550\u2557\n\n");
  EXPECT_EQ(r.err, "");
}

TEST(Launch, FinalTextIsInTheLocalesCharacterSet) {
  // No locale (LANG unset), one that is not installed, and UTF-8.
  const std::pair<const char*, const char*> cases[] = {
      {"LC_ALL=C", "hello\n+=+\n\n"},
      {"LANG=xx_XX.ISO-8859-1", "hello\n+=+\n\n"},
      {"LC_ALL=C.UTF-8", "hello\n\u2554\u2550\u2557\n\n"},
  };
  for (const auto& [locale, text] : cases) {
    const auto r = RunProcess(VORTELLE_PROBE, {"text"}, {locale});
    EXPECT_EQ(r.exit_code, 0) << r.err;
#ifdef _WIN32
    (void)text;  // Windows has no such locales: its consoles take UTF-8
    EXPECT_EQ(r.out, "hello\n\u2554\u2550\u2557\n\n") << locale;
#else
    EXPECT_EQ(r.out, text) << locale;
#endif
  }
}

TEST(Launch, ArgumentsBecomeTheCommandTail) {
  EXPECT_EQ(RunProcess(VORTELLE_PROBE, {}).out, "tail []\n");
  EXPECT_EQ(RunProcess(VORTELLE_PROBE, {"1S", "a b "}).out, "tail [ 1S a b ]\n");
}

TEST(Launch, HostOptionsStandInFrontOfTheTail) {
  const auto help = RunProcess(VORTELLE_PROBE, {"--help", "text"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  for (const char* line :
       {"  --window-id ID    draw into the X window ID (decimal or 0x hex), not the root\n",
        "  --args TEXT ", "  --speed PIXELS-PER-SECOND|max             VORTELLE_SPEED\n",
        " VORTELLE_APPEND\n", "See the manual page: man 6 vortelle_probe\n"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line << " in\n" << help.out;
  }
  const auto version = RunProcess(VORTELLE_PROBE, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("vortelle_probe ") + VORTELLE_VERSION + "\n");
  // "--" ends the host options; after the first DOS argument none is taken.
  EXPECT_EQ(RunProcess(VORTELLE_PROBE, {"--", "--help"}).out, "tail [ --help]\n");
  EXPECT_EQ(RunProcess(VORTELLE_PROBE, {"--", "--", "x"}).out, "tail [ -- x]\n");
  EXPECT_EQ(RunProcess(VORTELLE_PROBE, {"1S", "--version"}).out, "tail [ 1S --version]\n");
  // An unknown host option is refused before the run, as a bad setting is.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus", "text"}, {"--window-id", "nine", "text"}}) {
    SCOPED_TRACE(args[0]);
    const auto bad = RunProcess(VORTELLE_PROBE, args);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_TRUE(bad.err.starts_with("vortelle_probe: ")) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  }
}

TEST(Launch, HintsGoToStandardErrorOnceEachAfterTheRun) {
  const auto r = RunProcess(VORTELLE_PROBE, {"hint"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "shown\n");
  // Each made plain: no byte of them a terminal would act on.
  EXPECT_EQ(r.err,
            "vortelle_probe: set A\nvortelle_probe: name ?[2J\n"
            "vortelle_probe: name ?2;PWNED?.PCX ?2J ?\n");
}

#ifndef _WIN32  // named pipes in folders are POSIX's
// An output that is a named pipe nothing reads is refused at once with a
// plain word, and the run goes on (and keeps its limit).
TEST(Launch, AnOutputThatNothingReadsIsRefusedAtOnce) {
  support::TempDir dir;
  const std::string fifo = dir.Path("fifo.gif");
  const std::string picture = dir.Path("fifo.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(picture.c_str(), 0644), 0);
  struct Case {
    std::string setting;
    const char* tail;
    std::string says;
  };
  const Case cases[] = {
      {"VORTELLE_RECORD=" + fifo, "text", "vortelle_probe: VORTELLE_RECORD: cannot write " + fifo},
      {"VORTELLE_LOG=" + fifo, "text", "vortelle_probe: VORTELLE_LOG: cannot write " + fifo},
      {"VORTELLE_SCRIPT=0 snap " + picture, "text",
       "vortelle_probe: snap: cannot write " + picture},
      {"VORTELLE_PRINTER=file:" + fifo, "print", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const auto r = RunProcess(VORTELLE_PROBE, {c.tail}, {c.setting, "VORTELLE_LIMIT=5"}, "", 10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (!c.says.empty()) {
      EXPECT_NE(r.err.find(c.says + ": nothing reads it"), std::string::npos) << r.err;
    }
  }
}
#endif

TEST(Launch, ExitCodeAndGraphicsEnd) {
  const auto exit7 = RunProcess(VORTELLE_PROBE, {"exit7"});
  EXPECT_EQ(exit7.exit_code, 7);
  EXPECT_EQ(exit7.out, "bye\n");
  const auto graphics = RunProcess(VORTELLE_PROBE, {"graphics"});
  EXPECT_EQ(graphics.exit_code, 0);
  EXPECT_EQ(graphics.out, "");
}

TEST(Launch, ScriptKeysOffAndTheLimit) {
  const auto keyed = RunProcess(VORTELLE_PROBE, {"wait"}, {"VORTELLE_SCRIPT=30 key q"});
  EXPECT_EQ(keyed.exit_code, 0);
  EXPECT_EQ(keyed.out, "got q\n");
  const auto off = RunProcess(VORTELLE_PROBE, {"wait"}, {"VORTELLE_SCRIPT=30 off"});
  EXPECT_EQ(off.exit_code, 0);
  EXPECT_EQ(off.out, "\n");
  const auto limited = RunProcess(VORTELLE_PROBE, {"draw"}, {"VORTELLE_LIMIT=20"});
  EXPECT_EQ(limited.exit_code, 3);
  EXPECT_EQ(limited.err, "vortelle_probe: time limit of 20 s reached\n");
  const auto waited = RunProcess(VORTELLE_PROBE, {"wait"});  // the default hour
  EXPECT_EQ(waited.exit_code, 3);
  EXPECT_EQ(waited.err, "vortelle_probe: time limit of 3600 s reached\n");
}

TEST(Launch, BadSettingsExitWithStatusTwo) {
  for (const char* env : {"VORTELLE_MACHINE=pdp11", "VORTELLE_SPEED=fast", "VORTELLE_SCRIPT=1 jump",
                          "VORTELLE_DISPLAY=paper"}) {
    SCOPED_TRACE(env);
    const auto r = RunProcess(VORTELLE_PROBE, {"text"}, {env});
    EXPECT_EQ(r.exit_code, 2);
    const std::string name = std::string(env).substr(0, std::string(env).find('='));
    EXPECT_TRUE(r.err.starts_with("vortelle_probe: " + name + ": ")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Launch, AnOptionWinsOverItsVariable) {
  support::TempDir dir;
  const auto r = RunProcess(VORTELLE_PROBE, {"--limit", "1", "--log=" + dir.Path("log"), "draw"},
                            {"VORTELLE_LIMIT=20", "VORTELLE_LOG=" + dir.Path("other")});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, "vortelle_probe: time limit of 1 s reached\n");
  EXPECT_EQ(dir.Read("log"), "0.000 mode 0x13 320x200x256\n1.000 exit 3\n");
  EXPECT_EQ(dir.Read("other"), std::nullopt);
  // The program's arguments through --args, each one or more of the tail.
  EXPECT_EQ(RunProcess(VORTELLE_PROBE, {"--args", "1S", "-args", "a b "}).out, "tail [ 1S a b ]\n");
  // A bad value is the setting's own error, named by the option.
  const auto bad = RunProcess(VORTELLE_PROBE, {"-speed", "fast", "text"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "vortelle_probe: --speed: bad speed \"fast\" (pixels per second, or max)\n");
  EXPECT_EQ(bad.out, "");
}

TEST(Launch, SnapshotWrittenHoweverTheRunEnds) {
  support::TempDir dir;
  const auto r = RunProcess(VORTELLE_PROBE, {"draw"},
                            {"VORTELLE_LIMIT=1", "VORTELLE_SNAPSHOT=" + dir.Path("end.pgm"),
                             "VORTELLE_LOG=" + dir.Path("log")});
  EXPECT_EQ(r.exit_code, 3);
  support::Image image;
  std::string error;
  EXPECT_TRUE(support::DecodePgm(dir.Read("end.pgm").value_or(""), &image, &error)) << error;
  EXPECT_EQ(dir.Read("log"), "0.000 mode 0x13 320x200x256\n1.000 exit 3\n");
}

TEST(Launch, DefaultDisplayFallsBackWhenTheDisplayServerCannotBeReached) {
  // No VORTELLE_DISPLAY, a display server that is set but not there, and
  // standard input and output that are no terminal: the run goes headless.
  // (The system's D-Bus library keeps an allocation of the window's failed
  // start: a sanitizer build must not count it as our leak.)
  const std::string no_leak_check = "LSAN_OPTIONS=detect_leaks=0";
  for (const char* display : {"DISPLAY=:59999", "DISPLAY="}) {
    SCOPED_TRACE(display);
    const auto r = RunProcess(VORTELLE_PROBE, {"text"},
                              {"VORTELLE_DISPLAY=", display, "WAYLAND_DISPLAY=", no_leak_check});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "hello\n\u2554\u2550\u2557\n\n");
  }
  // Asked for by name, the window that cannot open is an error.
  const auto named =
      RunProcess(VORTELLE_PROBE, {"text"},
                 {"VORTELLE_DISPLAY=window", "DISPLAY=:59999", "WAYLAND_DISPLAY=", no_leak_check});
  EXPECT_EQ(named.exit_code, 2);
  EXPECT_TRUE(named.err.starts_with("vortelle_probe: VORTELLE_DISPLAY: ")) << named.err;
}

#ifdef _WIN32
TEST(Launch, WindowsHasNoSpooler) {
  const auto r = RunProcess(VORTELLE_PROBE, {"print"}, {"VORTELLE_PRINTER=lp"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "vortelle_probe: VORTELLE_PRINTER: this build has no print spooler (file:PATH, none "
            "or fault:KIND:N)\n");
}
#else
// The spooler is a POSIX program on PATH (here a shell script).
TEST(Launch, LpGetsTheJobOnItsInputAndKeepsStandardOutputClean) {
  support::TempDir dir;
  dir.Write("lp",
            "#!/bin/sh\necho \"$#\" > \"$JOBDIR/argc\"\ncat > \"$JOBDIR/job\"\n"
            "echo \"request id is lp-1\"\n");
  chmod(dir.Path("lp").c_str(), 0755);
  const std::string path = dir.path() + ":" + std::getenv("PATH");
  const auto r = RunProcess(
      VORTELLE_PROBE, {"print"},
      {"VORTELLE_PRINTER=lp", "PATH=" + path, "JOBDIR=" + dir.path(), "TMPDIR=" + dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "printed\n");
  EXPECT_EQ(r.err, "");                // lp's request id is not shown
  EXPECT_EQ(dir.Read("argc"), "0\n");  // no file name on lp's command line
  EXPECT_EQ(dir.Read("job"), "page\r\n\f");
  // The spooled job file is gone again.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"argc", "job", "lp"}));
}

// Runs the probe's two printings with `lp_script` as lp on PATH; returns
// the run and the contents of the job files the stand-in left, sorted (the
// spoolers run side by side, so their order is not fixed).
std::pair<support::ProcessResult, std::vector<std::string> > PrintTwiceWithLp(
    const std::string& lp_script) {
  support::TempDir dir;
  dir.Write("lp", "#!/bin/sh\ncat > \"$JOBDIR/job.$$\"\n" + lp_script);
  chmod(dir.Path("lp").c_str(), 0755);
  const std::string path = dir.path() + ":" + std::getenv("PATH");
  auto run = RunProcess(
      VORTELLE_PROBE, {"print2"},
      {"VORTELLE_PRINTER=lp", "PATH=" + path, "JOBDIR=" + dir.path(), "TMPDIR=" + dir.path()});
  std::vector<std::string> jobs;
  for (const std::string& name : dir.List()) {
    if (name.starts_with("job.")) {
      jobs.push_back(dir.Read(name).value_or(""));
    }
  }
  std::sort(jobs.begin(), jobs.end());
  return {std::move(run), std::move(jobs)};
}

TEST(Launch, EachFinishedPrintingIsAJobOfItsOwn) {
  // A page fed out and a second of quiet end a job; a pause in mid-page
  // does not.
  const auto [run, jobs] = PrintTwiceWithLp("");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(jobs, (std::vector<std::string>{"one\r\n\f\r\n", "two\r\n\f\r\n"}));
}

TEST(Launch, AHangingSpoolerDoesNotStopTheProgram) {
  // lp takes the job and then never returns: the run still ends at once.
  const auto [run, jobs] = PrintTwiceWithLp("exec sleep 30 >/dev/null 2>&1\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "printed\n");
  EXPECT_EQ(jobs, (std::vector<std::string>{"one\r\n\f\r\n", "two\r\n\f\r\n"}));
}

#endif

}  // namespace
