#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/pc/bench.h"

namespace {

using pctest::Bench;

class Seek : public testing::Test {
 protected:
  Seek() : bench_({.dos_directory = dir_.path()}), m_(bench_.machine) {
    dir_.Write("digits.txt", "0123456789");
  }
  // The byte at the file pointer, or -1 when a read gives none.
  int NextByte(uint16_t handle) {
    uint8_t byte = 0;
    uint32_t done = 0;
    EXPECT_EQ(m_.Read(handle, {&byte, 1}, &done), 0);
    return done == 1 ? byte : -1;
  }
  support::TempDir dir_;
  Bench bench_;
  pc::Machine& m_;
};

TEST_F(Seek, MovesFromEachOriginAndRefusesWhatDosRefuses) {
  struct Case {
    const char* what;
    int32_t offset;
    uint8_t origin;
    uint16_t error;
    uint32_t position;  // reported on success, 0 on an error
    int next;           // the byte read afterwards: the pointer stays at 4 on an error
  };
  const Case cases[] = {
      {"start", 0, 0, 0, 0, '0'},
      {"into the file", 7, 0, 0, 7, '7'},
      {"forward from the current", 3, 1, 0, 7, '7'},
      {"back from the current", -4, 1, 0, 0, '0'},
      {"no move asks the position", 0, 1, 0, 4, '4'},
      {"the end", 0, 2, 0, 10, -1},
      {"back from the end", -3, 2, 0, 7, '7'},
      {"the whole file back from the end", -10, 2, 0, 0, '0'},
      {"past the end", 5, 2, 0, 15, -1},
      {"before the start", -1, 0, pc::dos_error::kSeekError, 0, '4'},
      {"before the start from the current", -5, 1, pc::dos_error::kSeekError, 0, '4'},
      {"before the start from the end", -11, 2, pc::dos_error::kSeekError, 0, '4'},
      {"origin 3", 0, 3, pc::dos_error::kFunction, 0, '4'},
      {"origin 255", 0, 255, pc::dos_error::kFunction, 0, '4'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t handle = 0;
    ASSERT_EQ(m_.Open("DIGITS.TXT", pc::Access::Read, &handle), 0);
    uint32_t position = 99;
    ASSERT_EQ(m_.Seek(handle, 4, 0, &position), 0);
    EXPECT_EQ(position, 4u);
    position = 99;
    EXPECT_EQ(m_.Seek(handle, c.offset, c.origin, &position), c.error);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(NextByte(handle), c.next);
    m_.Close(handle);
  }
}

TEST_F(Seek, ABadHandleIsRefusedBeforeABadOrigin) {
  uint32_t position = 99;
  EXPECT_EQ(m_.Seek(0, 0, 0, &position), pc::dos_error::kInvalidHandle);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(m_.Seek(5, 0, 9, nullptr), pc::dos_error::kInvalidHandle);  // nothing open yet
  uint16_t handle = 0;
  ASSERT_EQ(m_.Open("digits.txt", pc::Access::Read, &handle), 0);
  ASSERT_EQ(m_.Close(handle), 0);
  EXPECT_EQ(m_.Seek(handle, 0, 2, nullptr), pc::dos_error::kInvalidHandle);  // closed
}

TEST_F(Seek, AWritePastTheEndExtendsTheFileWithZeros) {
  uint16_t handle = 0;
  ASSERT_EQ(m_.Open("digits.txt", pc::Access::ReadWrite, &handle), 0);
  uint32_t position = 0;
  ASSERT_EQ(m_.Seek(handle, 2, 2, &position), 0);
  EXPECT_EQ(position, 12u);
  uint32_t done = 0;
  const uint8_t byte = 'x';
  ASSERT_EQ(m_.Write(handle, {&byte, 1}, &done), 0);
  EXPECT_EQ(done, 1u);
  // A write-only handle moves as well: back over the new byte and replace it.
  ASSERT_EQ(m_.Close(handle), 0);
  ASSERT_EQ(m_.Open("digits.txt", pc::Access::Write, &handle), 0);
  ASSERT_EQ(m_.Seek(handle, -1, 2, &position), 0);
  EXPECT_EQ(position, 12u);
  const uint8_t other = 'y';
  ASSERT_EQ(m_.Write(handle, {&other, 1}, &done), 0);
  m_.Close(handle);
  EXPECT_EQ(dir_.Read("digits.txt"), std::string("0123456789\0\0y", 13));
}

}  // namespace
