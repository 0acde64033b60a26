#pragma once
// A PNG file read back as RGB pixels, for tests that look at a picture.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct RgbImage {
  int width = 0, height = 0;  // 0 when the file could not be read
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const {
    return &rgb[static_cast<std::size_t>((y * width + x) * 3)];
  }
  bool white(int x, int y) const {
    const auto* p = at(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
};

RgbImage readPng(const std::string& file);

}  // namespace testing_support
