#pragma once
// Explode: the decoder of the imploded format (see dcl_format.h).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/codec/dcl_format.h"

namespace pc::codec {

// Bytes of work area explode needs: the input block and the sliding output window.
inline constexpr std::size_t kExplodeInputSize = 2048;
inline constexpr std::size_t kExplodeWindowSize = 2 * kMaxDictionary + kMaxCopy;
inline constexpr std::size_t kExplodeWorkSize = kExplodeInputSize + kExplodeWindowSize;

// Decodes one imploded stream pulled through read and handed to write in blocks, keeping all
// its state in work (at least kExplodeWorkSize bytes). Damaged input gives an error status,
// never a read or write outside the buffers; bytes decoded before the damage have been
// written.
CodecStatus explode(const ReadFn& read, const WriteFn& write, std::span<std::uint8_t> work);

// The same over memory: out receives the decoded bytes (also those before an error).
CodecStatus explodeBuffer(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

}  // namespace pc::codec
