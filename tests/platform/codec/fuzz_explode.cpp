// libFuzzer harness: explode any bytes without a fault; what decodes must survive a round
// trip through implode, and reading in small pieces must not change the result.
#include <cstdlib>
#include <cstring>

#include "platform/codec/explode.h"
#include "platform/codec/implode.h"

using namespace pc::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  std::vector<std::uint8_t> whole;
  const CodecStatus status = explodeBuffer(in, whole);

  std::vector<std::uint8_t> work(kExplodeWorkSize), pieces;
  std::size_t at = 0;
  ReadFn read = [&](std::uint8_t* buf, std::size_t count) {
    const std::size_t n = std::min({count, size - at, std::size_t{3}});
    if (n > 0) std::memcpy(buf, data + at, n);
    at += n;
    return n;
  };
  WriteFn write = [&](const std::uint8_t* buf, std::size_t count) {
    pieces.insert(pieces.end(), buf, buf + count);
    return true;
  };
  if (explode(read, write, work) != status || pieces != whole) std::abort();

  if (status == CodecStatus::ok) {
    std::vector<std::uint8_t> packed, back;
    const auto mode = data[0] == 1 ? LiteralMode::ascii : LiteralMode::binary;
    if (implodeBuffer(whole, mode, std::size_t{1} << (data[1] + 6), packed) != CodecStatus::ok)
      std::abort();
    if (explodeBuffer(packed, back) != CodecStatus::ok || back != whole) std::abort();
  }
  return 0;
}
