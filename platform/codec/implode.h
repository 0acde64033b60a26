#pragma once
// Implode: an encoder of the imploded format (see dcl_format.h), readable by every explode.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/codec/dcl_format.h"

namespace pc::codec {

// Encodes everything read gives and hands the stream to write. The parse is chosen by the
// bit cost of each literal and copy, so the output comes close to the shortest for the
// format. Fails only for a dictionary size other than 1024, 2048 or 4096 (badDictionary) or
// when write refuses (aborted).
CodecStatus implode(const ReadFn& read, const WriteFn& write, LiteralMode mode,
                    std::size_t dictionarySize);

// The same over memory; out receives the stream.
CodecStatus implodeBuffer(std::span<const std::uint8_t> in, LiteralMode mode,
                          std::size_t dictionarySize, std::vector<std::uint8_t>& out);

}  // namespace pc::codec
