// Recordings of the screen: the frames ImageMagick and Pillow read back
// equal the snapshots taken at the same moments, fitted into the
// recording's one picture size as the window fits them; the timing follows
// the event log, runs record the same bytes, and a file that cannot be
// written never stops the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/headless/headless.h"
#include "host/record/recorder.h"
#include "tests/support/support.h"

namespace {

using support::Image;
using support::RunProcess;
using support::TempDir;

constexpr int64_t kMs = 1000;
// The last screen is held longer than one GIF delay (655.35 s) and one
// WebP frame duration (16777.215 s) can say.
constexpr int64_t kEndMs = 17000000;

void Cells(pc::Machine& m, int row, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    m.SetCell(row, static_cast<int>(i), {static_cast<uint8_t>(text[i]), attr});
  }
}

void Band(pc::Machine& m, int y0, int y1, uint8_t value) {
  const pc::Surface s = m.Graphics();
  for (int y = y0; y < y1; ++y) {
    for (int x = y % 7; x < s.width; x += 3) {
      s.pixels[static_cast<size_t>(y) * s.pitch + x] = value;
    }
  }
  m.Charge(static_cast<uint64_t>((y1 - y0) * s.width));
}

// Text in every colour, then a 320 x 200 mode drawn a line every 10 ms, a
// palette change, a larger 16-colour mode, a 2-colour one (the smallest
// code size), text again, and a wait longer than one frame can last.
void Scenes(pc::Machine& m) {
  for (int c = 0; c < 16; ++c) {
    Cells(m, c, "colour \xDB\xC4\xB3 text", static_cast<uint8_t>(c | ((c + 3) & 7) << 4));
  }
  m.SetCursorPosition(20, 4);
  m.IdleUntil(500 * kMs);
  m.SetVideoMode(0x13);
  for (int line = 0; line < 30; ++line) {
    Band(m, line * 6, line * 6 + 6, static_cast<uint8_t>(line * 8 + 1));
    m.IdleUntil(m.Now() + 10 * kMs);
  }
  m.IdleUntil(1000 * kMs);
  m.SetDac(9, {63, 20, 0});
  m.SetDac(0, {0, 0, 30});
  m.IdleUntil(1500 * kMs);
  m.SetVideoMode(0x12);
  Band(m, 100, 300, 12);
  m.IdleUntil(2000 * kMs);
  m.SetVideoMode(0x11);
  Band(m, 40, 440, 1);
  m.IdleUntil(2500 * kMs);
  m.SetVideoMode(0x03);
  Cells(m, 3, "back to text", 0x1E);
  m.IdleUntil(kEndMs * kMs);
}

// A headless run of `entry` recorded into `path`; the machine's log lines.
std::vector<std::string> RunRecorded(host::ProgramEntry entry, const std::string& script,
                                     const std::string& path, screen::Size size,
                                     pc::Aspect aspect) {
  pc::Settings settings = support::MakeSettings({.script = script, .limit_seconds = 1e6});
  settings.record_width = size.width;
  settings.record_height = size.height;
  settings.aspect = aspect;
  std::vector<host::ScriptCommand> commands;
  std::string error;
  EXPECT_TRUE(host::ParseScript(settings.script, &commands, &error)) << error;
  host::RecordingHost recording(std::make_unique<host::HeadlessHost>(std::move(commands)), path,
                                settings);
  pc::Machine machine(settings, {}, recording);
  int code = 0;
  try {
    entry(machine);
  } catch (const pc::Halt& halt) {
    code = halt.code;
  }
  recording.Shutdown(machine);
  machine.Finish(code);
  return machine.LogLines();
}

Image ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  Image image;
  std::string error;
  EXPECT_TRUE(support::DecodePng(bytes.str(), &image, &error)) << path << ": " << error;
  return image;
}

// An animation as a decoder shows it: every frame over black, at canvas
// size, with its start and length.
struct Decoded {
  std::vector<Image> frames;
  std::vector<int64_t> start_ms;
  std::vector<int64_t> duration_ms;
  int loop = -1;
  int width = 0, height = 0;

  // The frame on show at `ms`.
  const Image& At(int64_t ms) const {
    size_t i = 0;
    while (i + 1 < start_ms.size() && start_ms[i + 1] <= ms) {
      ++i;
    }
    return frames.at(i);
  }
};

Decoded ReadWithPillow(const std::string& file, const TempDir& dir) {
  const auto r = RunProcess("/usr/bin/python3", {FRAMES_PY, file, dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Decoded d;
  std::istringstream lines(r.out);
  std::string word;
  while (lines >> word) {
    if (word == "loop") {
      lines >> d.loop;
    } else if (word == "size") {
      lines >> d.width >> d.height;
    } else {
      int64_t duration = 0;
      lines >> duration;
      d.start_ms.push_back(std::stoll(word));
      d.duration_ms.push_back(duration);
      d.frames.push_back(ReadPicture(dir.Path("pil-" + std::to_string(d.frames.size()) + ".png")));
    }
  }
  return d;
}

Decoded ReadWithImageMagick(const std::string& file, const TempDir& dir) {
  const auto delays = RunProcess("/usr/bin/identify", {"-format", "%T %W %H\n", file});
  EXPECT_EQ(delays.exit_code, 0) << delays.err;
  const auto split =
      RunProcess("/usr/bin/convert", {file, "-coalesce", "-background", "black", "-alpha", "remove",
                                      "-alpha", "off", "PNG24:" + dir.Path("im-%d.png")});
  EXPECT_EQ(split.exit_code, 0) << split.err;
  Decoded d;
  std::istringstream lines(delays.out);
  int64_t delay_cs = 0;
  int64_t start = 0;
  while (lines >> delay_cs >> d.width >> d.height) {
    d.start_ms.push_back(start);
    d.duration_ms.push_back(delay_cs * 10);
    start += delay_cs * 10;
    d.frames.push_back(ReadPicture(dir.Path("im-" + std::to_string(d.frames.size()) + ".png")));
  }
  return d;
}

// How a recording shows the screen: its size, the shape modes are given,
// and the file's format.
struct Look {
  std::string ext;
  screen::Size size;
  pc::Aspect aspect = pc::Aspect::FourThree;
};

void PrintTo(const Look& look, std::ostream* out) {
  *out << look.ext << " " << look.size.width << "x" << look.size.height << " "
       << pc::AspectName(look.aspect);
}

// The snapshot as the recording must show it: letterboxed into the
// recording's size, scaled as the window scales it (WebP) or by repeating
// pixels (GIF, which keeps the screen's colours), black beside it.
Image Fitted(const Image& snapshot, const Look& look) {
  const screen::Rect area =
      screen::Letterbox({snapshot.width, snapshot.height}, look.aspect, look.size);
  screen::Frame scaled;
  screen::ScaleFrame({snapshot.width, snapshot.height, snapshot.pixels}, {area.width, area.height},
                     look.ext == "gif" ? pc::ScaleFilter::Nearest : pc::ScaleFilter::Sharp,
                     &scaled);
  Image fitted{look.size.width, look.size.height,
               std::vector<uint32_t>(static_cast<size_t>(look.size.width) * look.size.height, 0)};
  for (int y = 0; y < area.height; ++y) {
    std::copy_n(
        scaled.pixels.begin() + static_cast<ptrdiff_t>(y) * area.width, area.width,
        fitted.pixels.begin() + static_cast<ptrdiff_t>(y + area.y) * look.size.width + area.x);
  }
  return fitted;
}

void ExpectShows(const Image& frame, const Image& expected, const std::string& what) {
  ASSERT_EQ(frame.width, expected.width) << what;
  ASSERT_EQ(frame.height, expected.height) << what;
  int wrong = 0;
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    wrong += frame.pixels[i] != expected.pixels[i];
  }
  EXPECT_EQ(wrong, 0) << what << ": pixels unlike the fitted snapshot";
}

std::vector<int64_t> LoggedFrameTimesMs(const std::vector<std::string>& log) {
  std::vector<int64_t> times;
  for (const std::string& line : log) {
    double seconds = 0;
    long long index = 0;
    if (std::sscanf(line.c_str(), "%lf frame %lld", &seconds, &index) == 2) {
      EXPECT_EQ(index, static_cast<long long>(times.size())) << line;
      times.push_back(std::llround(seconds * 1000));
    }
  }
  return times;
}

class RecordLooks : public testing::TestWithParam<Look> {};

TEST_P(RecordLooks, FramesEqualTheSnapshotsAndFollowTheLog) {
  const Look& look = GetParam();
  TempDir dir;
  // Moments on the 1/30-s grid, where the frame is the screen of the moment.
  const std::vector<double> moments = {0.4, 0.7, 0.9, 1.4, 1.9, 2.4, 16999};
  std::string script;
  for (double t : moments) {
    script += std::to_string(t) + " snap " + dir.Path("snap-" + std::to_string(t) + ".png") + ";";
  }
  const std::string file = dir.Path("run." + look.ext);
  const std::vector<int64_t> logged =
      LoggedFrameTimesMs(RunRecorded(Scenes, script, file, look.size, look.aspect));

  // A line every 10 ms for 0.3 s: no more than one frame per 1/30 s.
  int drawing = 0;
  for (int64_t t : logged) {
    drawing += t > 500 && t < 820;
  }
  EXPECT_GE(drawing, 8);
  EXPECT_LE(drawing, 10);

  for (const bool magick : {false, true}) {
    SCOPED_TRACE(magick ? "ImageMagick" : "Pillow");
    TempDir out;
    const Decoded d = magick ? ReadWithImageMagick(file, out) : ReadWithPillow(file, out);
    if (!magick) {
      EXPECT_EQ(d.loop, 0);  // for ever
    }
    EXPECT_EQ(d.width, look.size.width);  // one size whatever the mode
    EXPECT_EQ(d.height, look.size.height);
    // One frame per logged frame, and the long wait at the end carried on
    // by as many pictures as the longest frame of the format needs.
    const int64_t longest_ms = look.ext == "gif" ? 655350 : 16777215;
    const int64_t held_ms = kEndMs - logged.back();
    ASSERT_EQ(d.frames.size(), logged.size() + (held_ms + longest_ms - 1) / longest_ms - 1);
    // A frame starts at the 1/30 s in which it was taken (to the centisecond).
    for (size_t i = 0; i < logged.size(); ++i) {
      EXPECT_GE(logged[i] - d.start_ms[i], -5) << "frame " << i;
      EXPECT_LT(logged[i] - d.start_ms[i], 39) << "frame " << i;
    }
    EXPECT_LE(std::abs(d.start_ms.back() + d.duration_ms.back() - kEndMs), 40);
    for (double t : moments) {
      const Image snapshot = ReadPicture(dir.Path("snap-" + std::to_string(t) + ".png"));
      ExpectShows(d.At(std::llround(t * 1000)), Fitted(snapshot, look),
                  "at " + std::to_string(t) + " s");
    }
  }
}

// The default picture, where 4:3 fills it and every mode is stretched, and
// square pixels in pictures of other shapes, with bars beside or above.
INSTANTIATE_TEST_SUITE_P(Record, RecordLooks,
                         testing::Values(Look{"gif", {640, 480}}, Look{"webp", {640, 480}},
                                         Look{"gif", {960, 600}, pc::Aspect::Square},
                                         Look{"webp", {1000, 540}, pc::Aspect::Square}),
                         [](const testing::TestParamInfo<Look>& param) {
                           const Look& look = param.param;
                           return look.ext + "_" + std::to_string(look.size.width) + "x" +
                                  std::to_string(look.size.height) + "_" +
                                  (look.aspect == pc::Aspect::Square ? "square" : "4to3");
                         });

class RecordFormats : public testing::TestWithParam<std::string> {};

TEST_P(RecordFormats, TheSameRunRecordsTheSameBytes) {
  TempDir dir;
  std::vector<std::string> files;
  for (const std::string& name : {"a." + GetParam(), "b." + GetParam()}) {
    const auto r = RunProcess(VORT_PATH, {"2A"},
                              {"VORTELLE_RECORD=" + dir.Path(name), "VORTELLE_SCRIPT=2 off"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    files.push_back(dir.Read(name).value_or(""));
  }
  EXPECT_GT(files[0].size(), 10000u);
  EXPECT_TRUE(files[0] == files[1]) << "two runs recorded different files";
}

INSTANTIATE_TEST_SUITE_P(Record, RecordFormats, testing::Values("gif", "webp"));

TEST(Record, AFileThatCannotBeWrittenNeverStopsTheProgram) {
  TempDir dir;
  dir.Write("plain", "x");
  ASSERT_EQ(symlink("/dev/full", dir.Path("full.gif").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", dir.Path("full.webp").c_str()), 0);
  const std::string script = "VORTELLE_SCRIPT=1.5 snap " + dir.Path("end.pgm") + "; 2 off";
  const auto unrecorded = RunProcess(VORT_PATH, {"2A"}, {script});
  const std::string expected = dir.Read("end.pgm").value_or("");
  ASSERT_FALSE(expected.empty());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.Path("full.gif"), "No space left on device"},
      {dir.Path("full.webp"), "No space left on device"},
      {dir.Path("missing/x.gif"), "No such file or directory"},
      {dir.Path("plain/x.webp"), "Not a directory"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::remove(dir.Path("end.pgm").c_str()) == 0);
    const auto r = RunProcess(VORT_PATH, {"2A"}, {"VORTELLE_RECORD=" + name, script});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, unrecorded.out);
    EXPECT_EQ(dir.Read("end.pgm").value_or(""), expected) << "the run went otherwise";
    // One line, naming the file and why.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
  }
}

// Frames go to the file as they come: a busy screen recorded to WebP keeps
// to a few megabytes of memory however long it runs.
TEST(Record, AWebpRecordingKeepsLittleInMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow and quarantine hide the program's own peak";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's shadow and quarantine hide the program's own peak";
#endif
#endif
  TempDir dir;
  const auto r = RunProcess(VORT_PATH, {"5A"},
                            {"VORTELLE_RECORD=" + dir.Path("busy.webp"), "VORTELLE_LIMIT=10"});
  EXPECT_EQ(r.exit_code, 3) << r.err;  // the time limit
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes at the peak";
  EXPECT_GT(dir.Read("busy.webp").value_or("").size(), 1000000u);
}

TEST(Record, TheFileNameMustNameAFormat) {
  for (const char* name : {"x.txt", "x", ".gif", "dir/.webp", "x.gif.png"}) {
    SCOPED_TRACE(name);
    const auto r = RunProcess(VORT_PATH, {"2A"},
                              {std::string("VORTELLE_RECORD=") + name, "VORTELLE_SCRIPT=1 off"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.err.starts_with("vort: VORTELLE_RECORD: ")) << r.err;
  }
  EXPECT_TRUE(pc::IsRecordingName("Run.GIF"));
  EXPECT_TRUE(pc::IsRecordingName("dir/run.webp"));
}

}  // namespace
