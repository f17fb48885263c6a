// The page's lists and its gallery, made when the page is built:
//
//   vortelle_gallery page PACKAGE_DIR PAGE OUTPUT_DIR
//       writes OUTPUT_DIR/lists.js (the programs and the machines, as a
//       JavaScript module the page imports), a thumbnail of
//       each example, OUTPUT_DIR/gallery/NN.png, from a headless run of the
//       program with the sample package at a fixed clock, and the page
//       PAGE (index.html) as OUTPUT_DIR/index.html with the gallery and the
//       chooser's lists in place of its <!-- gallery -->, <!-- programs -->
//       and <!-- machines --> marks, so that they are there at the first
//       paint;
//   vortelle_gallery check README
//       fails when the README's "More to try" table and the examples differ
//       (each names the runs the other does, in the same order).
//
// The examples below are the one list of them.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "screen/font.h"
#include "screen/png.h"
#include "screen/render.h"
#include "screen/scale.h"
#include "vort/vort.h"
#include "vortherc/vortherc.h"
#include "vortmix/vortmix.h"
#include "vortread/reader.h"

namespace {

struct Program {
  std::string_view name;
  host::ProgramEntry entry;
};

constexpr Program kPrograms[] = {
    {"vort", vort::Entry},
    {"vortmix", vortmix::VortmixMain},
    {"vortherc", vortherc::VorthercMain},
    {"vortread", vortread::Entry},
};

struct Example {
  std::string_view program;
  std::string_view args;
  std::string_view machine;  // a profile, or empty for the default PC
  std::string_view caption;
  int seconds;  // when the thumbnail is taken
};

// clang-format off
constexpr Example kExamples[] = {
    {"vort", "2A", "", "Mirror-symmetric line art in 640 x 480, 256 colours", 8},
    {"vort", "5A", "", "Shaded patterns in 1280 x 1024", 8},
    {"vort", "2P", "", "One pattern at a time: C keeps it as C1.PCX", 6},
    {"vort", "2S VORT640.PCX", "", "A 256-colour picture", 2},
    {"vort", "SS vortlist.txt", "", "A slide show of the sample pictures", 7},
    {"vort", "/A2", "", "Unattended: a text page, then patterns", 2},
    {"vort", "REPORT", "", "The system report", 2},
    {"vortmix", "", "", "The sweep pattern; F1 shows the help", 5},
    {"vortmix", "/A", "", "The sample show: text, pictures, ANSI art, patterns", 2},
    {"vortmix", "/S LUMI16.PCX", "", "A 16-colour picture", 2},
    {"vortmix", "/L", "", "Bouncing lines", 5},
    {"vortmix", "M", "", "Block characters in text mode", 4},
    {"vortmix", "REPORT", "", "What the adapter can do", 1},
    {"vortherc", "", "hercules", "The sweep on a Hercules card", 5},
    {"vortread", "", "", "The manual: read, search and print it", 1},
};
// clang-format on

constexpr int kThumbWidth = 200;
constexpr int kThumbHeight = 150;

// A string as a JavaScript (and JSON) literal.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The run as the README writes it: `VORTELLE_MACHINE=hercules vortherc`.
std::string CommandOf(const Example& example) {
  std::string command;
  if (!example.machine.empty()) {
    command = "VORTELLE_MACHINE=" + std::string(example.machine) + " ";
  }
  command += example.program;
  if (!example.args.empty()) {
    command += " " + std::string(example.args);
  }
  return command;
}

// Text for HTML, in an element or a quoted attribute.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A query value as the page's URLSearchParams writes it, so that a link
// of the gallery and the address of its run are the same text.
std::string FormEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      out += escape;
    }
  }
  return out;
}

// The page's address of the example's run (its queryOf).
std::string QueryOf(const Example& example) {
  std::string query = "?program=" + FormEncoded(example.program);
  if (!example.args.empty()) {
    query += "&args=" + FormEncoded(example.args);
  }
  if (!example.machine.empty()) {
    query += "&machine=" + FormEncoded(example.machine);
  }
  return query;
}

// Puts `content` in place of the mark `<!-- NAME -->` of `text`; false when
// there is no such mark.
bool Fill(std::string* text, std::string_view name, const std::string& content) {
  const std::string mark = "<!-- " + std::string(name) + " -->";
  const size_t at = text->find(mark);
  if (at == std::string::npos) {
    std::fprintf(stderr, "vortelle_gallery: the page has no %s\n", mark.c_str());
    return false;
  }
  text->replace(at, mark.size(), content);
  return true;
}

std::string ImageName(size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "gallery/%02zu.png", index + 1);
  return name;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "vortelle_gallery: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "vortelle_gallery: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool ParseProfile(std::string_view name, pc::Profile* profile) {
  for (int i = 0; i <= static_cast<int>(pc::Profile::Mono); ++i) {
    if (pc::ProfileName(static_cast<pc::Profile>(i)) == name) {
      *profile = static_cast<pc::Profile>(i);
      return true;
    }
  }
  return false;
}

// The screen of the example's run at its moment, reduced to a thumbnail in
// the monitor's shape.
bool Thumbnail(const Example& example, const std::string& package, const screen::Font& font,
               screen::Frame* thumb) {
  const Program* program = nullptr;
  for (const Program& p : kPrograms) {
    if (p.name == example.program) {
      program = &p;
    }
  }
  pc::Settings settings;
  pc::Profile profile = pc::Profile::Svga;
  if (program == nullptr ||
      (!example.machine.empty() && !ParseProfile(example.machine, &profile))) {
    std::fprintf(stderr, "vortelle_gallery: no such program or machine in %s\n",
                 CommandOf(example).c_str());
    return false;
  }
  settings.machine = pc::MachineConfig::ForProfile(profile);
  settings.clock_hundredths = 12 * 360000;  // the same pictures every build
  settings.script = std::to_string(example.seconds) + " off";
  settings.append = {package};
  settings.keep_log_lines = false;
  std::vector<std::string> args;
  if (!example.args.empty()) {
    args.emplace_back(example.args);
  }
  host::HeadlessRun run = host::RunHeadless(program->entry, std::move(args), settings);
  screen::Frame screen;
  screen::RenderFrame(*run.machine, font, true, &screen);
  if (screen.width <= 0 || screen.height <= 0) {
    std::fprintf(stderr, "vortelle_gallery: %s left no screen\n", CommandOf(example).c_str());
    return false;
  }
  screen::AverageFrame(screen, {kThumbWidth, kThumbHeight}, thumb);
  return true;
}

int MakePage(const std::string& package, const std::string& page_path, const std::string& out) {
  std::ifstream page_file(page_path);
  std::stringstream page_text;
  page_text << page_file.rdbuf();
  if (!page_file) {
    std::fprintf(stderr, "vortelle_gallery: cannot read %s\n", page_path.c_str());
    return 1;
  }
  std::string page = page_text.str();
  screen::Font font;
  std::string error;
  if (!screen::Font::Load(pc::Settings{}.font_path, &font, &error)) {
    std::fprintf(stderr, "vortelle_gallery: %s\n", error.c_str());
    return 1;
  }
  mkdir(out.c_str(), 0755);
  mkdir((out + "/gallery").c_str(), 0755);
  std::ostringstream js;
  js << "// The programs and the machines the page offers, written when the page\n"
        "// is built from the programs' own lists.\n";
  std::string programs;
  std::string machines;
  std::string gallery;
  js << "export const PROGRAMS = [";
  for (const Program& p : kPrograms) {
    js << (&p == kPrograms ? "" : ", ") << Quoted(p.name);
    programs += "<option>" + Escaped(p.name) + "</option>";
  }
  js << "];\nexport const MACHINES = [";
  for (int i = 0; i <= static_cast<int>(pc::Profile::Mono); ++i) {
    const std::string_view name = pc::ProfileName(static_cast<pc::Profile>(i));
    js << (i ? ", " : "") << Quoted(name);
    machines += "<option>" + Escaped(name) + "</option>";
  }
  js << "];\n";
  for (size_t i = 0; i < std::size(kExamples); ++i) {
    const Example& example = kExamples[i];
    screen::Frame thumb;
    if (!Thumbnail(example, package, font, &thumb)) {
      return 1;
    }
    const std::vector<uint8_t> png = screen::EncodePng(thumb);
    if (png.empty() || !WriteFile(out + "/" + ImageName(i), std::string(png.begin(), png.end()))) {
      return 1;
    }
    gallery += "\n      <li><a href=\"" + Escaped(QueryOf(example)) + "\"><img src=\"" +
               ImageName(i) + "\" alt=\"\" width=\"" + std::to_string(kThumbWidth) +
               "\" height=\"" + std::to_string(kThumbHeight) +
               "\" loading=\"lazy\" decoding=\"async\"><span>" + Escaped(example.caption) +
               "</span><code>" + Escaped(CommandOf(example)) + "</code></a></li>";
  }
  if (!Fill(&page, "gallery", gallery + "\n    ") || !Fill(&page, "programs", programs) ||
      !Fill(&page, "machines", machines)) {
    return 1;
  }
  return WriteFile(out + "/lists.js", js.str()) && WriteFile(out + "/index.html", page) ? 0 : 1;
}

// The commands of the README's "More to try" table that run one of the
// programs (rows for other tools, such as a terminal, are left out).
std::vector<std::string> ReadmeCommands(std::istream& readme) {
  std::vector<std::string> commands;
  std::string line;
  bool in_section = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) {
      in_section = line == "## More to try";
      continue;
    }
    if (!in_section || line.rfind("| `", 0) != 0) {
      continue;
    }
    const size_t end = line.find('`', 3);
    if (end == std::string::npos) {
      continue;
    }
    std::string command = line.substr(3, end - 3);
    std::string first = command.substr(0, command.find(' '));
    if (first.rfind("VORTELLE_MACHINE=", 0) == 0) {
      const size_t space = command.find(' ');
      first = space == std::string::npos ? "" : command.substr(space + 1);
      first = first.substr(0, first.find(' '));
    }
    for (const Program& p : kPrograms) {
      if (p.name == first) {
        commands.push_back(command);
      }
    }
  }
  return commands;
}

int CheckReadme(const std::string& path) {
  std::ifstream readme(path);
  if (!readme) {
    std::fprintf(stderr, "vortelle_gallery: cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<std::string> listed = ReadmeCommands(readme);
  std::vector<std::string> examples;
  for (const Example& example : kExamples) {
    examples.push_back(CommandOf(example));
  }
  if (listed == examples) {
    return 0;
  }
  std::fprintf(stderr, "%s: the \"More to try\" table and the page's examples differ\n",
               path.c_str());
  for (size_t i = 0; i < std::max(listed.size(), examples.size()); ++i) {
    const std::string a = i < listed.size() ? listed[i] : "(none)";
    const std::string b = i < examples.size() ? examples[i] : "(none)";
    if (a != b) {
      std::fprintf(stderr, "  row %zu: README `%s`, page `%s`\n", i + 1, a.c_str(), b.c_str());
    }
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "page") {
    return MakePage(args[1], args[2], args[3]);
  }
  if (args.size() == 2 && args[0] == "check") {
    return CheckReadme(args[1]);
  }
  std::fprintf(stderr,
               "usage: vortelle_gallery page PACKAGE_DIR PAGE OUTPUT_DIR\n"
               "       vortelle_gallery check README\n");
  return 2;
}
