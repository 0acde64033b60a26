/*
 * Reads the checksum list into a map, writes single lines in the same format, and computes the CRC
 * that installOneFile compares with the listed one. Storing and finding both put the name through
 * upperText, so the two must change together.
 */
#include "setup/manifest.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "setup/script.h"

namespace setup {

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
  // zlib's, several times faster than a table of our own; in steps that fit its length type.
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    // A block of 2.5 GiB takes three rounds; an empty one leaves crc unchanged.
    const auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    crc = static_cast<std::uint32_t>(::crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

Manifest Manifest::fromText(std::string_view text) {
  Manifest m;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string l(text.substr(at, end - at));
    at = end + 1;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    unsigned long long size = 0;
    unsigned crc = 0;
    int used = 0;
    // sscanf does not count %n, so a full match returns 2. In "48213 9a0b1c2d DATEN\KARTE.DAT"
    // used becomes 15, the offset of the name; a line that ends there has no name and is skipped.
    if (std::sscanf(l.c_str(), "%llu %8x %n", &size, &crc, &used) != 2 || used <= 0 ||
        static_cast<std::size_t>(used) >= l.size())
      continue;
    // A name listed twice keeps the sum of its later line.
    m.sums_[upperText(l.substr(static_cast<std::size_t>(used)))] = {size, crc};
  }
  return m;
}

std::string Manifest::line(const FileSum& sum, std::string_view sourceName) {
  char head[40];
  std::snprintf(head, sizeof head, "%" PRIu64 " %08" PRIx32 " ", sum.size, sum.crc);
  return head + std::string(sourceName);
}

std::optional<FileSum> Manifest::find(std::string_view sourceName) const {
  const auto it = sums_.find(upperText(sourceName));
  if (it == sums_.end()) return std::nullopt;
  return it->second;
}

}  // namespace setup
