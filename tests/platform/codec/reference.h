#pragma once
// Independent codecs of the imploded format to test against: StormLib's C functions and the
// command-line programs of node-pkware.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/codec/dcl_format.h"

namespace codec_reference {

using Bytes = std::vector<std::uint8_t>;

Bytes stormImplode(const Bytes& data, pc::codec::LiteralMode mode, unsigned dictionarySize);
// StormLib's status (0 success) and what it wrote.
int stormExplode(const Bytes& packed, Bytes& out);

// node-pkware's command-line programs, installed under NODE_PKWARE_DIR; false when they are
// not there (no npm, or no registry).
bool nodePkwareAvailable();
std::optional<Bytes> nodeImplode(const Bytes& data, pc::codec::LiteralMode mode,
                                 unsigned dictionarySize);
std::optional<Bytes> nodeExplode(const Bytes& packed);

}  // namespace codec_reference
