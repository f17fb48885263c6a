/*
 * Starts the vortmix program: main passes the command line, the entry function VortmixMain and the
 * name with its usage text to host::Launch, and returns the result as the exit status.
 */
#include "host/launch/launch.h"
#include "vortmix/vortmix.h"

namespace {

// Adjacent literals join into one string, so each line needs its own line end; the descriptions
// are aligned by hand with spaces, starting after 20 characters.
constexpr std::string_view kUsage =
    "Usage: vortmix [HOST OPTION]... [OPTION]\n"
    "Line-art patterns on the standard adapters, PCX pictures and scripted shows.\n"
    "\n"
    "Options (upper or lower case):\n"
    "  (none)            the best mode the adapter has\n"
    "  M                 pattern of block characters in text mode\n"
    "  C1 C1A C2         CGA 320x200x4, the same in BIOS mode 5, 640x200x2\n"
    "  H                 Hercules 720x348x2\n"
    "  A                 640x400x2\n"
    "  E1 E2 E3 E4       EGA 320x200x16, 640x200x16, 640x350 mono, 640x350x16\n"
    "  V1 V2 V3          VGA 640x480x2, 640x480x16, 320x200x256\n"
    "  V4 V5 V6          unchained VGA 320x240, 320x400, 360x480, 256 colours\n"
    "  VS1 S             SVGA 800x600x16, 640x400x256\n"
    "  REPORT            graphics-capability report\n"
    "  /S FILE           show a PCX picture of 2, 16 or 256 colours\n"
    "  /SS LIST          slide show of the pictures named in the file LIST\n"
    "  /A [SCRIPT]       run a show script (default lumirun.scr)\n"
    "  /L                bouncing lines\n";

}  // namespace

int main(int argc, char** argv) {
  return host::Launch(argc, argv, vortmix::VortmixMain, {"vortmix", kUsage});
}
