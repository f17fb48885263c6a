// Where the window keeps its screenshots and recordings, and their names.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The running program's name ("vortelle" when it has none), as the window's
// title and the pictures' names begin.
std::string ProgramName();

// The pictures folder: $XDG_PICTURES_DIR, else the one the user-dirs file
// names, else ~/Pictures; our files go into Vortelle inside it.
std::string PicturesFolder();

// Makes `path` and its parents; false with *error set.
bool MakeFolders(const std::string& path, std::string* error);

// A name in the pictures folder: PROGRAM-YYYYMMDD-HHMMSS.EXT, with -2, -3,
// ... added when that file already exists. Empty with *error set when the
// folder cannot be made.
std::string PictureName(std::string_view extension, std::string* error);

}  // namespace host
