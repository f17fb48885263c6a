/*
 * Tests the script that drives a headless run, first its parser alone, then whole runs of two
 * small programs, KeyReader and Snapper. A run takes its keys, snapshots and switch-off from the
 * script at their virtual times, so the tests can state exact microseconds. What a run leaves
 * behind is then checked: exit code, clock, log, final text and written files.
 */
#include "host/headless/headless.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

using host::ScriptCommand;

// A parse failure is recorded without stopping the test, so callers assert the number of commands
// before indexing.
std::vector<ScriptCommand> Parse(const std::string& text) {
  std::vector<ScriptCommand> commands;
  std::string error;
  EXPECT_TRUE(host::ParseScript(text, &commands, &error)) << error;
  return commands;
}

// The text puts `3 off` first, but it must come out last. Blank commands, such as the one after
// the semicolon that ends a line, and comment lines give nothing.
TEST(Script, CommandsByLineOrSemicolonInTimeOrder) {
  const auto commands = Parse(
      "3 off\n0.25 key Esc S-F2 a chr:200 scan:59;  1.5 snap out.json \r\n\n"
      "# a comment\n2 type 1A ");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].time_us, 250000);
  EXPECT_EQ(commands[0].kind, ScriptCommand::Kind::Keys);
  ASSERT_EQ(commands[0].keys.size(), 5u);
  EXPECT_EQ(commands[0].keys[0].ascii, 0x1B);
  EXPECT_EQ(commands[0].keys[0].scan, 0x01);
  EXPECT_EQ(commands[0].keys[1].ascii, 0x00);
  // Shifted function keys start at scan code 0x54 for F1, so F2 is 0x55.
  EXPECT_EQ(commands[0].keys[1].scan, 0x55);
  EXPECT_EQ(commands[0].keys[2].ascii, 'a');
  EXPECT_EQ(commands[0].keys[3].ascii, 200);
  EXPECT_EQ(commands[0].keys[3].scan, 0);
  EXPECT_EQ(commands[0].keys[4].ascii, 0);
  EXPECT_EQ(commands[0].keys[4].scan, 59);
  EXPECT_EQ(commands[1].time_us, 1500000);
  EXPECT_EQ(commands[1].kind, ScriptCommand::Kind::Snap);
  // A path loses its trailing blank, unlike the text of `type` below.
  EXPECT_EQ(commands[1].path, "out.json");
  EXPECT_EQ(commands[2].time_us, 2000000);
  ASSERT_EQ(commands[2].keys.size(), 3u);  // "1A " with its trailing blank
  EXPECT_EQ(commands[2].keys[2].ascii, ' ');
  EXPECT_EQ(commands[3].kind, ScriptCommand::Kind::Off);
}

// A carriage return left in place would show as a third key of `type ab` or at the end of the
// path.
TEST(Script, CrLfLineEndsReadAsLfOnes) {
  const auto crlf = Parse("1 key a\r\n2 type ab\r\n3 snap s.txt\r\n4 off\r\n");
  const auto lf = Parse("1 key a\n2 type ab\n3 snap s.txt\n4 off\n");
  ASSERT_EQ(crlf.size(), 4u);
  ASSERT_EQ(lf.size(), 4u);
  for (size_t i = 0; i < lf.size(); ++i) {
    EXPECT_EQ(crlf[i].kind, lf[i].kind);
    EXPECT_EQ(crlf[i].keys.size(), lf[i].keys.size());
    EXPECT_EQ(crlf[i].path, lf[i].path);
  }
}

// The script is UTF-8: two bytes for the first character and three for the second, yet each
// becomes one key with its code page number.
TEST(Script, TypeTakesCodePage437Characters) {
  const auto commands = Parse("1 type é╔");
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_EQ(commands[0].keys.size(), 2u);
  EXPECT_EQ(commands[0].keys[0].ascii, 0x82);
  EXPECT_EQ(commands[0].keys[1].ascii, 0xC9);
}

TEST(Script, BadCommandsAreNamed) {
  for (const char* text : {"key a", "1x key a", "-1 key a", "1 key", "1 key Foo", "1 press a",
                           "1 snap", "1 off now", "1 type \xF0\x9F\x98\x80", "1.2.3 off"}) {
    SCOPED_TRACE(text);
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(host::ParseScript(text, &commands, &error));
    EXPECT_TRUE(error.starts_with("VORTELLE_SCRIPT: bad command")) << error;
  }
  // A command's text is shown with its control bytes escaped.
  std::vector<ScriptCommand> commands;
  std::string error;
  EXPECT_FALSE(host::ParseScript("1 key \x1b[31m", &commands, &error));
  // The message must hold no raw escape byte, only its four visible characters.
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
  EXPECT_NE(error.find("\\x1b[31m"), std::string::npos) << error;
}

// KeyReader is a plain function that returns nothing, so it leaves what it read here and clears it
// at the start of each run.
std::string g_seen;

// Reads keys until Esc, noting each.
void KeyReader(pc::Machine& m) {
  g_seen.clear();
  while (true) {
    const pc::Key key = m.ReadKey();
    if (key.ascii == 0x1B) {
      return;
    }
    g_seen += static_cast<char>(key.ascii);
  }
}

// The 20 keys fall due together, before the program can read one, so p to t are lost. Esc comes a
// second later, when the buffer has been emptied, and ends the program at exactly 3 s.
TEST(Headless, KeysArriveAtTheirTimeAndAFullBufferLosesThem) {
  // 20 characters at once: the buffer keeps 15.
  host::HeadlessRun run = host::RunHeadless(
      KeyReader, {}, support::MakeSettings({.script = "2 type abcdefghijklmnopqrst; 3 key Esc"}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(g_seen, "abcdefghijklmno");
  EXPECT_EQ(run.machine->Now(), 3000000);
  EXPECT_EQ(run.machine->LogLines().back(), "3.000 exit 0");
}

// Shows graphics with one marked pixel until 5 s, then text with a Z, and waits there for a key.
// The time of a snapshot thus decides which screen it catches.
void Snapper(pc::Machine& m) {
  m.SetVideoMode(0x13);
  m.Graphics().pixels[0] = 9;
  m.IdleUntil(5000000);
  m.SetVideoMode(3);
  m.Teletype('Z');
  m.ReadKey();
}

// The directory `none` does not exist, so the second snapshot fails with a message on stderr and
// the run goes on. Switching off at 7 s ends the wait for a key with status 0, before the snapshot
// due at 8 s.
TEST(Headless, SnapWritesTheScreenAndABadSnapDoesNotStopTheRun) {
  support::TempDir dir;
  const std::string script = "1 snap " + dir.Path("a.pgm") + "; 2 snap " + dir.Path("none/b.pgm") +
                             "; 6 snap " + dir.Path("c.txt") + "; 7 off; 8 snap " +
                             dir.Path("late.txt");
  testing::internal::CaptureStderr();
  host::HeadlessRun run = host::RunHeadless(Snapper, {}, support::MakeSettings({.script = script}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.machine->Now(), 7000000);
  support::Image image;
  std::string error;
  ASSERT_TRUE(support::DecodePgm(dir.Read("a.pgm").value_or(""), &image, &error)) << error;
  EXPECT_EQ(image.pixels[0], 9u);
  EXPECT_NE(err.find("none/b.pgm"), std::string::npos);
  EXPECT_EQ(dir.Read("c.txt").value_or("").substr(0, 2), "Z\n");
  EXPECT_FALSE(dir.Exists("late.txt"));
  EXPECT_EQ(run.final_text, "Z\n");
}

// The script is refused before a machine is made, so `machine` is null and the message is found in
// `final_text`.
TEST(Headless, ABadScriptGivesStatusTwo) {
  host::HeadlessRun run =
      host::RunHeadless(KeyReader, {}, support::MakeSettings({.script = "1 key Nope"}));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.final_text.find("Nope"), std::string::npos);
  EXPECT_EQ(run.machine, nullptr);
}

// The key at 9 s lets Snapper return, so the run ends by itself. The log's times are virtual
// seconds: the modes at 0 and 5, the exit at 9.
TEST(Headless, SnapshotAndLogAtTheEnd) {
  support::TempDir dir;
  host::HeadlessRun run = host::RunHeadless(
      Snapper, {},
      support::MakeSettings(
          {.script = "9 key x", .snapshot = dir.Path("end.json"), .log = dir.Path("run.log")}));
  EXPECT_EQ(run.exit_code, 0);
  support::JsonSnapshot snap;
  std::string error;
  ASSERT_TRUE(support::ParseSnapshotJson(dir.Read("end.json").value_or(""), &snap, &error))
      << error;
  EXPECT_EQ(snap.text[0].substr(0, 1), "Z");
  EXPECT_EQ(dir.Read("run.log"),
            "0.000 mode 0x13 320x200x256\n5.000 mode 0x03 80x25x16\n9.000 exit 0\n");
}

}  // namespace
