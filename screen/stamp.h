// Whether the screen changed, told without drawing it.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {
class Machine;
}

namespace screen {

// The bytes that decide what the screen shows (the mode, the cells or the
// pixels, the cursor, the colours), so an unchanged screen is told without
// drawing it.
class ScreenStamp {
 public:
  // Takes the machine's screen: true when it is as at the last call.
  bool Update(const pc::Machine& machine);

 private:
  std::vector<uint8_t> now_;
  std::vector<uint8_t> last_;
};

}  // namespace screen
