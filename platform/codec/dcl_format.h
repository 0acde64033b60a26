#pragma once
// The imploded format of the PKWARE Data Compression Library, shared by explode and implode.
//
// A stream starts with two bytes: the literal mode (0 binary, 1 ASCII) and the dictionary
// size as a bit count (4, 5 or 6 for 1024, 2048 or 4096 bytes). Then comes a bit stream,
// least significant bit first. Each token starts with one flag bit: 0 for a literal (8 plain
// bits in binary mode, a fixed prefix code in ASCII mode), 1 for a copy: a length code with
// extra bits, then a distance code with low bits (2 for a length of 2, otherwise the
// dictionary bit count). The length 519 is the end code.
//
// The three prefix codes are fixed. They are canonical codes over the code lengths below
// whose bits are inverted, sent first bit first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pc::codec {

// Result of explode and implode; 0 is success.
enum class CodecStatus : int {
  ok = 0,
  badDictionary = 1,  // the dictionary size is not 1024, 2048 or 4096
  badMode = 2,        // the literal mode is neither binary nor ASCII
  badData = 3,        // a copy reaching before the start of the data
  truncated = 4,      // the input ended before the end code
  aborted = 5,        // the write callback asked to stop
  workTooSmall = 6,   // the work buffer cannot hold the decoder's state
};
// What a status means, in German (UTF-8), for messages.
const char* statusText(CodecStatus status);

enum class LiteralMode : std::uint8_t { binary = 0, ascii = 1 };

// Reads up to count bytes into buf and returns how many it read (0 at the end).
using ReadFn = std::function<std::size_t(std::uint8_t* buf, std::size_t count)>;
// Takes count bytes; returns false to stop (a write error).
using WriteFn = std::function<bool(const std::uint8_t* buf, std::size_t count)>;

// Dictionary bit count for a size, or 0 when the size is not one of the three.
constexpr unsigned dictionaryBits(std::size_t size) {
  return size == 1024 ? 4 : size == 2048 ? 5 : size == 4096 ? 6 : 0;
}

inline constexpr unsigned kMinCopy = 2;
inline constexpr unsigned kMaxCopy = 518;
inline constexpr unsigned kEndLength = 519;
inline constexpr std::size_t kMaxDictionary = 4096;

namespace format {

// Length classes in code order: shortest length, extra bit count and code length.
struct LengthClass {
  std::uint16_t base;
  std::uint8_t extraBits;
  std::uint8_t codeBits;
};
inline constexpr std::array<LengthClass, 16> kLengthClasses{{
    {3, 0, 2},
    {2, 0, 3},
    {4, 0, 3},
    {5, 0, 3},
    {6, 0, 4},
    {7, 0, 4},
    {8, 0, 4},
    {9, 0, 5},
    {10, 1, 5},
    {12, 2, 5},
    {16, 3, 5},
    {24, 4, 6},
    {40, 5, 6},
    {72, 6, 6},
    {136, 7, 7},
    {264, 8, 7},
}};

// Code lengths of the 64 distance codes (the high bits of distance - 1).
inline constexpr std::array<std::uint8_t, 64> kDistanceBits{
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

// Code lengths of the 256 literals in ASCII mode.
inline constexpr std::array<std::uint8_t, 256> kAsciiBits{
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0x00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 0x10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 0x20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 0x30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 0x40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 0x50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 0x60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 0x70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xa0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xb0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xc0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xd0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // 0xe0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xf0
};

// One code as it appears in the stream: its bits in sending order from bit 0 up.
struct StreamCode {
  std::uint16_t bits = 0;
  std::uint8_t length = 0;
};

// The canonical code for the lengths, inverted and turned into sending order.
template <std::size_t N>
constexpr std::array<StreamCode, N> streamCodes(const std::array<std::uint8_t, N>& lengths) {
  std::array<StreamCode, N> codes{};
  unsigned next = 0;
  unsigned previousLength = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    for (std::size_t s = 0; s < N; ++s) {
      if (lengths[s] != len) continue;
      next <<= (len - previousLength);
      previousLength = len;
      const unsigned inverted = ~next & ((1u << len) - 1);
      unsigned reversed = 0;
      for (unsigned b = 0; b < len; ++b) reversed |= ((inverted >> (len - 1 - b)) & 1u) << b;
      codes[s] = {static_cast<std::uint16_t>(reversed), static_cast<std::uint8_t>(len)};
      ++next;
    }
  }
  return codes;
}

constexpr std::array<std::uint8_t, 16> lengthCodeBits() {
  std::array<std::uint8_t, 16> bits{};
  for (std::size_t i = 0; i < 16; ++i) bits[i] = kLengthClasses[i].codeBits;
  return bits;
}

inline constexpr auto kLengthCodes = streamCodes(lengthCodeBits());
inline constexpr auto kDistanceCodes = streamCodes(kDistanceBits);
inline constexpr auto kAsciiCodes = streamCodes(kAsciiBits);

}  // namespace format
}  // namespace pc::codec
