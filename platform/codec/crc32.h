#pragma once
// CRC-32 as zip and PNG use it (reflected polynomial 0xEDB88320), for checking unpacked files.
#include <cstddef>
#include <cstdint>

namespace pc::codec {

// The CRC of data appended to what crc already covers (start with 0).
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace pc::codec
