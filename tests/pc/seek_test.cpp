/*
 * Tests seeking in DOS files through the machine's Open, Seek, Read, Write and Close, against real
 * files in a temporary folder. Chosen cases cover the three origins, the refusals and writes past
 * the end. A long random run then compares the machine with a string that models the file, moving
 * a model position along with the file pointer after each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/pc/machine_fixture.h"

namespace {

using pctest::MachineFixture;

class Seek : public testing::Test {
 protected:
  // The members are initialised in the order of their declaration: the folder must exist before
  // the machine takes its path, and m_ refers into bench_.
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
  MachineFixture bench_;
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
  // Each case starts at position 4 of a 10-byte file. So -4 from the current position lands on 0
  // and -5 is refused, just as -10 from the end lands on 0 and -11 is refused. Past the end is
  // allowed: 10 + 5 gives 15, where a read yields nothing.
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
    // Neither a valid result nor the error value, so the check below proves that a refused seek
    // writes 0 here.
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
  // Handle and origin are both bad here; the handle's error wins. The position pointer may be
  // null.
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
  // Two past the end of 10 bytes is 12. The write there makes the file 13 bytes long, with zeros
  // at 10 and 11.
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
  // The length is given because the literal holds NUL bytes, at which a plain C string would end.
  EXPECT_EQ(dir_.Read("digits.txt"), std::string("0123456789\0\0y", 13));
}

// Reads are served from a buffer: whatever mix of small and large reads,
// writes and seeks, the program sees the file as if every call went to it.
TEST_F(Seek, BufferedReadsAgreeWithWritesAndSeeks) {
  std::string model;
  for (int i = 0; i < 100000; ++i) {
    // The period of 251 shares no factor with a power of two, so data taken from a buffer that is
    // off by such a size does not match.
    model += static_cast<char>(i % 251);
  }
  dir_.Write("big.bin", model);
  uint16_t handle = 0;
  ASSERT_EQ(m_.Open("big.bin", pc::Access::ReadWrite, &handle), 0);
  // The fixed seed repeats the same steps on each run, so a failing step number can be reproduced.
  std::mt19937 random(7);
  size_t at = 0;
  for (int step = 0; step < 2000; ++step) {
    const size_t sizes[] = {1, 2, 511, 5000, 40000};
    const size_t size = sizes[random() % 5];
    switch (random() % 4) {
      case 0:
      case 1: {
        std::vector<uint8_t> got(size);
        uint32_t done = 0;
        ASSERT_EQ(m_.Read(handle, got, &done), 0);
        // A seek may have left the position past the end, where the subtraction would wrap around;
        // a read there gives 0 bytes.
        const size_t expected = at < model.size() ? std::min(size, model.size() - at) : 0;
        ASSERT_EQ(done, expected) << "step " << step;
        // substr throws when its start lies past the end, which is possible only when nothing was
        // read.
        if (done > 0) {
          ASSERT_EQ(std::string(got.begin(), got.begin() + done), model.substr(at, done));
        }
        at += done;
        break;
      }
      case 2: {
        const std::string bytes(std::min<size_t>(size, 600), static_cast<char>('a' + step % 26));
        uint32_t done = 0;
        ASSERT_EQ(
            m_.Write(handle, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &done),
            0);
        // A write beyond the end fills the gap with zeros, as the file does; replace would throw
        // on a start past the end.
        if (at > model.size()) {
          model.resize(at, '\0');
        }
        // Overwrites what exists and appends the rest: 600 bytes written 100 before the end
        // replace 100 and add 500.
        model.replace(at, std::min(bytes.size(), model.size() - at), bytes);
        at += bytes.size();
        break;
      }
      default: {
        const uint8_t origin = static_cast<uint8_t>(random() % 3);
        const int64_t base = origin == 0   ? 0
                             : origin == 1 ? static_cast<int64_t>(at)
                                           : static_cast<int64_t>(model.size());
        // The target is drawn first, from 0 to 119999, and the offset derived from it, so no seek
        // goes before the start. With 100000 bytes and origin 2, a draw of 119999 gives offset
        // 19999, past the end.
        const auto offset = static_cast<int32_t>(static_cast<int64_t>(random() % 120000) - base);
        uint32_t position = 0;
        ASSERT_EQ(m_.Seek(handle, offset, origin, &position), 0);
        at = static_cast<size_t>(base + offset);
        ASSERT_EQ(position, at);
      }
    }
  }
  m_.Close(handle);
  EXPECT_EQ(dir_.Read("big.bin"), model);
}

}  // namespace
