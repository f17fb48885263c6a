// How lines are read from the manual: CR, LF and CR LF line breaks, Ctrl-Z,
// a last line without a break, tabs and long lines kept whole. The pager
// and the printer read the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/vortread/harness.h"
#include "vortread/reader.h"

namespace vortread_test {
namespace {

struct ReadingCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::vector<ReadingCase>& ReadingCases() {
  static const std::vector<ReadingCase> cases = {
      {"CR LF", "one\r\ntwo\r\n\r\nfour\r\n", {"one", "two", "", "four"}},
      {"LF only", "one\ntwo\n\nfour\n", {"one", "two", "", "four"}},
      {"CR only", "one\rtwo\r\rfour\r", {"one", "two", "", "four"}},
      {"mixed, last line without a break",
       "one\r\ntwo\nthree\rfour",
       {"one", "two", "three", "four"}},
      {"LF CR is two breaks", "one\n\rtwo\r\n", {"one", "", "two"}},
      {"Ctrl-Z ends the file", "one\r\ntwo\x1Athree\r\nfour\r\n", {"one", "two"}},
      {"Ctrl-Z right after a break", "one\r\n\x1A\r\nmore", {"one"}},
      {"tabs and control bytes stay",
       "a\tb\x0C"
       "c\x01\r\n",
       {"a\tb\x0C"
        "c\x01"}},
      {"CR LF split across pieces",
       std::string(255, 'p') + "\r\nnext\r\n",
       {std::string(255, 'p'), "next"}},
  };
  return cases;
}

TEST(Reading, PagerShowsTheLinesOfEachFile) {
  for (const ReadingCase& c : ReadingCases()) {
    Session s;
    s.Manual(c.bytes);
    s.Keys("F2");
    const host::HeadlessRun run = s.Run();
    // Each line takes rows of 80 columns; the empty end row follows.
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) {
      for (size_t at = 0; at < line.size(); at += 80) {
        expected.push_back(line.substr(at, 80));
      }
      if (line.empty() || line.size() % 80 == 0) {
        expected.push_back("");
      }
    }
    expected.resize(25);
    EXPECT_EQ(Rows(*run.machine), expected) << c.name;
  }
}

// A line as it reaches the paper: CR LF after every 80 printable bytes and
// after the line.
std::string OnPaper(const std::string& line) {
  std::string paper;
  int column = 0;
  for (const char c : line) {
    paper += c;
    if (static_cast<unsigned char>(c) >= 0x20 && ++column == 80) {
      paper += "\r\n";
      column = 0;
    }
  }
  return paper + "\r\n";
}

TEST(Reading, PrinterGetsTheSameLines) {
  for (const ReadingCase& c : ReadingCases()) {
    Session s;
    s.Manual(c.bytes);
    s.PrinterToFile();
    s.Keys("F3");
    s.Run();
    std::string expected;
    for (const std::string& line : c.lines) {
      expected += OnPaper(line);
    }
    EXPECT_EQ(s.Printed(), expected + "\x0C\r\n") << c.name;
  }
}

TEST(Reading, LineLongerThanAPieceIsHeldWhole) {
  const std::string long_line = std::string(300, 'a') + "needle" + std::string(300, 'b');
  Session s;
  s.Manual("first\r\n" + long_line + "\r\nlast\r\n");
  s.Keys("F2");
  s.Keys("F");
  s.Type("needle");
  s.Keys("Enter");
  const host::HeadlessRun run = s.Run();
  const std::vector<std::string> rows = Rows(*run.machine);
  EXPECT_EQ(rows[1], "Searching for: needle");
  std::string shown;
  for (int row = 2; row <= 9; ++row) {
    shown += rows[row];
  }
  EXPECT_EQ(shown, long_line);
  EXPECT_EQ(rows[10], "last");
}

// What a load of the whole manual left in the table.
struct LoadResult {
  int loaded = 0;
  size_t held = 0;
  bool all_loaded = false;
  std::vector<std::string> lines;
};
LoadResult g_load;

void LoadWholeManual(pc::Machine& machine) {
  vortread::Reader r(machine);
  vortread::OpenManual(r, vortread::Location::PagerOpen);
  vortread::LoadRest(r);
  g_load = {r.LoadedCount, 0, r.AllLoaded, {}};
  for (const std::string_view line : r.LineTable) {
    g_load.held += line.size();
    g_load.lines.emplace_back(line);
  }
  vortread::CloseManual(r);
}

// Short and long lines, more text than one block of the table's store
// holds: every slot keeps its own line's text.
TEST(Reading, LinesOfEveryLengthKeepTheirText) {
  constexpr size_t kLengths[] = {0, 1, 15, 16, 255, 256, 4095, 4096, 4097, 9000, 70000, 3};
  std::vector<std::string> lines;
  std::string manual;
  for (int i = 0; i < 120; ++i) {
    std::string line(kLengths[i % std::size(kLengths)], static_cast<char>('a' + i % 26));
    if (!line.empty()) {
      line.back() = static_cast<char>('0' + i % 10);
    }
    manual += line + "\r\n";
    lines.push_back(std::move(line));
  }
  Session s;
  s.Manual(manual);
  g_load = {};
  s.Run(LoadWholeManual);
  EXPECT_TRUE(g_load.all_loaded);
  EXPECT_EQ(g_load.loaded, 120);
  EXPECT_EQ(g_load.lines, lines);
}

// Lines of the longest kept length, more of them than the table's text
// limit holds: the table stops at the limit instead of holding them all.
// The file is sparse (its lines are NUL bytes), so it costs no disk.
TEST(Reading, TableStopsAtItsTextLimit) {
  constexpr size_t kLine = vortread::kLineLimit;
  constexpr int kLines = static_cast<int>(vortread::kTableTextLimit / kLine) + 6;
  Session s;
  {
    std::ofstream out(std::filesystem::path(s.Dir()) / "vortelle.doc", std::ios::binary);
    for (int i = 1; i <= kLines; ++i) {
      out.seekp(static_cast<std::streamoff>(i * (kLine + 2) - 2));
      out.write("\r\n", 2);
    }
    out.write("last\r\n", 6);
  }
  g_load = {};
  s.Wait(10);  // 64 MiB in pieces of 256 bytes: some 5 s of DOS calls
  s.Run(LoadWholeManual);
  EXPECT_TRUE(g_load.all_loaded);
  EXPECT_EQ(g_load.loaded, static_cast<int>(vortread::kTableTextLimit / kLine));
  EXPECT_EQ(g_load.held, vortread::kTableTextLimit);
}

}  // namespace
}  // namespace vortread_test
