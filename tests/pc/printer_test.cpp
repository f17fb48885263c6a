/*
 * Drives the emulated printer through its configuration strings and checks the status bytes, the
 * bytes accepted and the virtual time spent. The fault forms take a count of bytes that still
 * succeed before the fault shows. The file form is checked by reading the file back after the
 * machine has finished.
 */
#include <gtest/gtest.h>

#include "tests/pc/machine_fixture.h"

namespace {

using pctest::MachineFixture;

// Sends 'a', 'b', 'c' and so on, so the accepted text shows how many bytes got through before a
// fault.
std::string Statuses(pc::Machine& m, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    // Two hex digits, a space and the terminating NUL fill this exactly.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", m.PrinterWrite(static_cast<uint8_t>('a' + i)));
    out += hex;
  }
  return out;
}

TEST(Printer, EachFormGivesItsStatus) {
  struct Case {
    const char* printer;
    const char* statuses;  // of five bytes
    const char* accepted;
    int status_after;
  };
  const Case cases[] = {
      {"none", "01 01 01 01 01 ", "", 0x01},
      {"fault:paper:3", "90 90 90 20 20 ", "abc", 0x20},
      {"fault:io:0", "08 08 08 08 08 ", "", 0x08},
      {"fault:timeout:4", "90 90 90 90 01 ", "abcd", 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    MachineFixture b({.printer = c.printer});
    EXPECT_EQ(Statuses(b.machine, 5), c.statuses);
    const auto accepted = b.machine.PrintedBytes();
    EXPECT_EQ(std::string(accepted.begin(), accepted.end()), c.accepted);
    EXPECT_EQ(b.machine.PrinterStatus(), c.status_after);
    EXPECT_EQ(b.machine.Now(), 60);  // 10 us a call: five bytes and a status
  }
}

TEST(Printer, FileFormAppendsEveryByte) {
  support::TempDir dir;
  dir.Write("printed.txt", "old\n");
  MachineFixture b({.printer = "file:" + dir.Path("printed.txt")});
  EXPECT_EQ(b.machine.PrinterStatus(), 0x90);
  EXPECT_EQ(Statuses(b.machine, 3), "90 90 90 ");
  b.machine.PrinterWrite(0x0C);
  b.machine.Finish(0);
  EXPECT_EQ(dir.Read("printed.txt"), "old\nabc\f");
}

TEST(Printer, UnwritableFileIsAnIoError) {
  support::TempDir dir;
  // The missing parent folders make the open fail; the machine is still built, and the failure
  // shows only as a status.
  MachineFixture b({.printer = "file:" + dir.Path("no/such/dir/lpt1")});
  EXPECT_EQ(b.machine.PrinterWrite('a'), 0x08);
  EXPECT_EQ(b.machine.PrinterStatus(), 0x08);
}

}  // namespace
