// PNG files through libpng.
#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/video/snapshot.h"

namespace pc {

// Writes packed RGB rows, top row first, to a PNG through libpng; rgb must hold at least width *
// height * 3 bytes.
bool writePng(const std::string& file, int width, int height,
              const std::vector<std::uint8_t>& rgb) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "wb"), std::fclose);
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failed creations, as info stays null without png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in a libpng call below jumps back here; f, built earlier, still closes the file on
  // return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // At width 640, row 2 starts at byte 2 * 640 * 3 = 3840.
  for (int y = 0; y < height; ++y)
    png_write_row(png,
                  rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace pc
