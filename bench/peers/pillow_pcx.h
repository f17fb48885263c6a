// Pillow's PCX codec as a peer of the benchmarks: runs pillow_pcx.py
// beside this file with /usr/bin/python3 (the interpreter that has
// Pillow) and reads back its times and what it produced, so that a ratio
// is printed only after both sides are seen to agree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

struct PillowTimes {
  double direct = -1;  // the codec called on the bytes, seconds a picture
  double image = -1;   // through Image.open and load, or Image.save
};

inline std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// Runs the script with `arguments` and reads two numbers from its output.
inline bool RunPillow(const std::string& arguments, PillowTimes* times) {
  const std::string command =
      "/usr/bin/python3 " VORTELLE_PEERS_DIR "/pillow_pcx.py " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return false;
  }
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  const bool ran = pclose(pipe) == 0 &&
                   std::sscanf(output.c_str(), "%lf %lf", &times->direct, &times->image) == 2;
  if (!ran) {
    std::printf("  Pillow did not run: %s", output.c_str());
  }
  return ran;
}

// Pillow decodes the PCX file at `path`: its times, and its pixels (one
// byte a pixel) in *pixels.
inline bool PillowDecode(const std::string& path, int rounds, const std::string& scratch,
                         PillowTimes* times, std::vector<uint8_t>* pixels) {
  if (!RunPillow("decode " + path + " " + std::to_string(rounds) + " " + scratch, times)) {
    return false;
  }
  *pixels = ReadWhole(scratch);
  return true;
}

// Pillow encodes the `width` x `height` picture: its times, and the image
// data it made (no header or palette) in *encoded.
inline bool PillowEncode(const std::vector<uint8_t>& picture, int width, int height, int rounds,
                         const std::string& scratch, PillowTimes* times,
                         std::vector<uint8_t>* encoded) {
  const std::string input = scratch + ".pixels";
  if (!WriteWhole(input, picture.data(), picture.size()) ||
      !RunPillow("encode " + input + " " + std::to_string(width) + " " + std::to_string(height) +
                     " " + std::to_string(rounds) + " " + scratch,
                 times)) {
    return false;
  }
  *encoded = ReadWhole(scratch);
  return true;
}

}  // namespace bench
