/*
 * Decodes a PNG with libpng's simplified API into RGB bytes without row padding; if either step
 * fails, the result has size 0 and no pixels.
 */
#include "tests/support/png_image.h"

#include <png.h>

namespace testing_support {

RgbImage readPng(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  RgbImage out;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

}  // namespace testing_support
