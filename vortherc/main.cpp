/*
 * Starts the Hercules sweep program by handing its entry function, name and usage text to the host
 * launcher with the command line.
 */
#include "host/launch/launch.h"
#include "vortherc/vortherc.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vortherc [HOST OPTION]...\n"
    "The sweep pattern in the Hercules mode 720x348x2; it takes no options.\n"
    "It needs a Hercules card: VORTELLE_MACHINE=hercules.\n";

}  // namespace

int main(int argc, char** argv) {
  return host::Launch(argc, argv, vortherc::VorthercMain, {"vortherc", kUsage});
}
