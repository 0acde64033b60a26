#pragma once
// Screen snapshots: PNG of the page in use; a text page also as UTF-8 text for ".txt" files.
#include <string>

#include "platform/video/screen.h"

namespace pc {

// Writes the snapshot; false when the file cannot be written.
bool writeSnapshot(const Screen& screen, const std::string& file);
// The message for a snapshot that could not be written.
std::string snapshotFailed(const std::string& file);
bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgb);
// The text page as UTF-8 lines, trailing blanks kept.
std::string textPageUtf8(const TextPage& page);
// The text page drawn with the 8 x 16 font: 640 x 400 colour numbers.
std::vector<std::uint8_t> textPageColours(const TextPage& page);
// The same as RGB pixels.
std::vector<std::uint8_t> renderTextPage(const TextPage& page);
std::vector<std::uint8_t> renderGraphics(const Framebuffer& fb);

}  // namespace pc
