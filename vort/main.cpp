/*
 * Passes the command line to the host launcher together with the program's entry function, its
 * name and its usage text, and returns the launcher's result as the exit status.
 */
#include "host/launch/launch.h"
#include "vort/vort.h"

namespace {

// The adjacent literals join into one string, so every piece needs its own newline.
constexpr std::string_view kUsage =
    "Usage: vort [HOST OPTION]... [OPTION]\n"
    "Endless mirror-symmetric line art in the 256-colour modes.\n"
    "\n"
    "Options (upper or lower case):\n"
    "  0 1 2 3 4 5       patterns in 320x200, 640x400, 640x480, 800x600, 1024x768,\n"
    "                    1280x1024\n"
    "  0A 1A ... 5A      the same with spiffier patterns\n"
    "  1P ... 5P         each pattern offered for capture to C1.PCX, C2.PCX, ...\n"
    "  1S ... 5S FILE    show the PCX picture FILE in that mode\n"
    "  SS LIST           slide show of the pictures named in the file LIST\n"
    "  /An               unattended display in mode n (0 to 5)\n"
    "  REPORT            system report\n"
    "  (none)            the usage screens\n";

}  // namespace

int main(int argc, char** argv) {
  return host::Launch(argc, argv, vort::Entry, {"vort", kUsage});
}
