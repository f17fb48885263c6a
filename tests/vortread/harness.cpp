/*
 * Collects timed commands as text while a test calls the step methods; nothing executes until Run
 * hands that text and the settings to the headless host. Key and typing steps advance a shared
 * virtual clock, and snapshots are stamped between its ticks. The manual, snapshots and printed
 * output share one temporary directory, so Screen has rows to read only after Run.
 */
#include "tests/vortread/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "vortread/reader.h"

namespace vortread_test {
namespace {

std::string TrimRight(std::string s) {
  // For an all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string Format(double t) {
  std::ostringstream out;
  out << t;
  return out.str();
}

}  // namespace

std::string LineText(int slot) {
  return "line " + std::to_string(slot);
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += LineText(i) + "\r\n";
  }
  return text;
}

Session::Session() {
  settings.display = pc::Display::Headless;
  settings.speed = 0;
  settings.dos_directory = dir_.path();
  settings.printer.kind = pc::PrinterConfig::Kind::None;
}

void Session::WriteFile(std::string_view name, std::string_view bytes) const {
  // Binary mode keeps the line-break bytes exactly as the test gave them on every platform.
  std::ofstream out(std::filesystem::path(dir_.path()) / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Session::ReadFile(std::string_view name) const {
  std::ifstream in(std::filesystem::path(dir_.path()) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Session::PrinterToFile() {
  Printer("file:" + dir_.path() + "/printed.out");
}

void Session::Printer(std::string_view form) {
  std::string error;
  const auto config = pc::PrinterConfig::Parse(form, &error);
  if (!config) {
    throw std::runtime_error("bad printer form: " + error);
  }
  settings.printer = *config;
}

void Session::Add(double time, std::string_view command) {
  script_ += Format(time) + " " + std::string(command) + "\n";
}

void Session::Keys(std::string_view names) {
  time_ += 1;
  Add(time_, "key " + std::string(names));
}

void Session::Type(std::string_view text) {
  time_ += 1;
  Add(time_, "type " + std::string(text));
}

int Session::Snap() {
  const int index = snaps_++;
  // The clock itself does not move: after a key at 1 the snapshot falls at 1.5, before the next
  // key at 2.
  Add(time_ + 0.5, "snap " + dir_.path() + "/snap" + std::to_string(index) + ".txt");
  return index;
}

host::HeadlessRun Session::Run(host::ProgramEntry entry) {
  pc::Settings run_settings = settings;
  // The run ends half a second after a snapshot of the last step, so that one is still taken.
  run_settings.script = script_ + Format(time_ + 1) + " off\n";
  return host::RunHeadless(entry, {}, run_settings);
}

host::HeadlessRun Session::Run() {
  return Run(vortread::Entry);
}

std::vector<std::string> Session::Screen(int index) const {
  const std::string name = "snap" + std::to_string(index) + ".txt";
  if (!std::filesystem::exists(std::filesystem::path(dir_.path()) / name)) {
    ADD_FAILURE() << "snapshot " << name << " was not written";
  }
  std::istringstream in(ReadFile(name));
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) {
    rows.push_back(TrimRight(row));
  }
  // Pads a missing or short snapshot with empty rows, so callers can index every row.
  rows.resize(vortread::kScreenRows);
  return rows;
}

std::vector<std::string> Rows(const pc::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < vortread::kScreenRows; ++row) {
    std::string text;
    for (int column = 0; column < machine.TextColumns(); ++column) {
      // Keeps the raw character code of the cell, whereas Screen returns the snapshot's UTF-8.
      text += static_cast<char>(machine.Cell(row, column).ch);
    }
    rows.push_back(TrimRight(text));
  }
  return rows;
}

}  // namespace vortread_test
