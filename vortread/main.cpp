/*
 * Hands the command line, the usage text and the reader's entry routine to the host launcher and
 * returns its result.
 */
#include "host/launch/launch.h"
#include "vortread/reader.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vortread [HOST OPTION]...\n"
    "Pages through, searches and prints the manual vortelle.doc.\n"
    "It takes no options.\n";

}  // namespace

int main(int argc, char** argv) {
  return host::Launch(argc, argv, vortread::Entry, {"vortread", kUsage});
}
