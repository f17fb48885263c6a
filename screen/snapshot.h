// Snapshots of the emulated screen, by the file name's extension: .txt
// (text rows as UTF-8), .json (text and attributes, or the graphics mode
// and its shown palette), .pgm (graphics pixel values) and .png (the
// screen as the window shows it).
#pragma once

#include <string>

namespace pc {
class Machine;
}

namespace screen {

// Writes the screen to `path`. A .png of a text screen reads the font from
// the machine's Settings::font_path. False with *error set when the format
// does not fit the mode or the file cannot be written.
bool WriteSnapshot(const pc::Machine& machine, const std::string& path, std::string* error);

// VORTELLE_SNAPSHOT at the end of a run, when it is set: a snapshot that
// cannot be written says so on standard error and the run ends as it would.
void WriteEndSnapshot(const pc::Machine& machine);

}  // namespace screen
