#pragma once
// SETUP.SUM on the first installation disk: the size and CRC-32 (as zip and PNG use it) of
// every file as it is once
// unpacked, one line each: size, CRC in 8 hex digits, the source name as the FILES line has
// it ("48213 9a0b1c2d DATEN\KARTE.DAT").
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace setup {

inline constexpr std::string_view kManifestName = "SETUP.SUM";

// The CRC-32 of data appended to what crc already covers (start with 0).
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

struct FileSum {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool operator==(const FileSum&) const = default;
};

class Manifest {
 public:
  // Lines that do not read as a size, a CRC and a name are left out.
  static Manifest fromText(std::string_view text);
  // The line of one file.
  static std::string line(const FileSum& sum, std::string_view sourceName);
  // The sum of a source name, letter case ignored; none for a file the manifest does not list.
  std::optional<FileSum> find(std::string_view sourceName) const;
  bool empty() const { return sums_.empty(); }

 private:
  std::map<std::string, FileSum> sums_;  // by upper-case source name
};

}  // namespace setup
