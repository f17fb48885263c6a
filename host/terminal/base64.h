// Base64, as the kitty graphics protocol carries its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::term {

std::string Base64(const std::vector<uint8_t>& bytes);

}  // namespace host::term
