/*
 * Unpacks an imploded stream token by token, in a work area of fixed size. Input blocks feed a
 * 64-bit buffer, whose low bits index tables built at compile time; the decoded bytes gather in a
 * window that also serves as the dictionary for copies. The window is written out and slid when it
 * fills, and what remains is written at the end. The two header bytes must be read first, as they
 * choose the decoding loop and the width of distances.
 */
#include "platform/codec/explode.h"

#include <algorithm>
#include <cstring>

namespace pc::codec {

namespace {

using format::StreamCode;

// Lookup of a prefix code by its next maxBits stream bits: symbol in the low byte, code
// length above it.
template <unsigned MaxBits, std::size_t N>
constexpr std::array<std::uint16_t, (1u << MaxBits)> decodeTable(
    const std::array<StreamCode, N>& codes) {
  std::array<std::uint16_t, (1u << MaxBits)> table{};
  for (std::size_t s = 0; s < N; ++s) {
    // A short code owns every index whose low bits equal it: a 2-bit code fills 32 of the 128
    // slots of the length table.
    for (unsigned i = codes[s].bits; i < table.size(); i += 1u << codes[s].length) {
      table[i] = static_cast<std::uint16_t>(s | (codes[s].length << 8));
    }
  }
  return table;
}

template <std::size_t M>
constexpr bool complete(const std::array<std::uint16_t, M>& table) {
  for (auto e : table) {
    // A length of 0 marks an unfilled slot, on which decoding would consume no bits.
    if ((e >> 8) == 0) return false;
  }
  return true;
}

constexpr auto kLengthTable = decodeTable<7>(format::kLengthCodes);
constexpr auto kDistanceTable = decodeTable<8>(format::kDistanceCodes);
constexpr auto kAsciiTable = decodeTable<13>(format::kAsciiCodes);
static_assert(complete(kLengthTable) && complete(kDistanceTable) && complete(kAsciiTable),
              "every bit pattern starts a code");

// The window has room for one longest copy past this mark: a token starting at 8191 ends at 8709
// at most, within 8710 bytes.
constexpr std::size_t kSlideAt = 2 * kMaxDictionary;

class Decoder {
 public:
  Decoder(const ReadFn& read, const WriteFn& write, std::uint8_t* work)
      : read_(read), write_(write), in_(work), out_(work + kExplodeInputSize) {}

  CodecStatus run() {
    refill();
    if (count_ < 16) return CodecStatus::truncated;
    const auto mode = static_cast<unsigned>(take(8));
    const auto dictBits = static_cast<unsigned>(take(8));
    if (mode > 1) return CodecStatus::badMode;
    if (dictBits < 4 || dictBits > 6) return CodecStatus::badDictionary;
    const CodecStatus status = mode == 0 ? decode<false>(dictBits) : decode<true>(dictBits);
    // Bytes decoded before an error are still written, and that error outranks a refused write.
    if (!flush() && status == CodecStatus::ok) return CodecStatus::aborted;
    return status;
  }

 private:
  template <bool Ascii>
  CodecStatus decode(unsigned dictBits) {
    for (;;) {
      // One token needs at most 30 bits.
      if (count_ < 32) refill();
      if (count_ == 0) return CodecStatus::truncated;
      const bool copy = (bits_ & 1) != 0;
      drop(1);
      if (!copy) {
        unsigned literal;
        if constexpr (Ascii) {
          const unsigned e = kAsciiTable[bits_ & 0x1fff];
          // Near the end of the input a lookup can match a code longer than the bits left, so its
          // length is checked before it is dropped.
          if ((e >> 8) > count_) return CodecStatus::truncated;
          drop(e >> 8);
          literal = e & 0xff;
        } else {
          if (count_ < 8) return CodecStatus::truncated;
          literal = static_cast<unsigned>(take(8));
        }
        out_[pos_++] = static_cast<std::uint8_t>(literal);
      } else {
        const unsigned le = kLengthTable[bits_ & 0x7f];
        if ((le >> 8) > count_) return CodecStatus::truncated;
        drop(le >> 8);
        const auto& cls = format::kLengthClasses[le & 0xff];
        if (cls.extraBits > count_) return CodecStatus::truncated;
        const unsigned length = cls.base + static_cast<unsigned>(take(cls.extraBits));
        // The end code has no distance after it, so it must be caught before the distance lookup.
        if (length == kEndLength) return CodecStatus::ok;

        const unsigned de = kDistanceTable[bits_ & 0xff];
        if ((de >> 8) > count_) return CodecStatus::truncated;
        drop(de >> 8);
        const unsigned low = length == 2 ? 2 : dictBits;
        if (low > count_) return CodecStatus::truncated;
        // With distance symbol 3 and six low bits of value 5 the distance is 3 * 64 + 5 + 1 = 198.
        const std::size_t distance = (((de & 0xff) << low) | take(low)) + 1;
        if (distance > pos_) return CodecStatus::badData;
        std::uint8_t* dst = out_ + pos_;
        const std::uint8_t* src = dst - distance;
        if (distance >= length) {
          std::memcpy(dst, src, length);
        } else {
          // Source and target overlap, so bytes go forward one by one: distance 1 with length 5
          // repeats the last byte five times.
          for (unsigned i = 0; i < length; ++i) dst[i] = src[i];
        }
        pos_ += length;
      }
      if (pos_ >= kSlideAt) {
        if (!flush()) return CodecStatus::aborted;
        std::memmove(out_, out_ + pos_ - kMaxDictionary, kMaxDictionary);
        // The kept 4096 bytes cover the longest distance, 64 * 64, and count as already written.
        pos_ = flushed_ = kMaxDictionary;
      }
    }
  }

  // Fills the bit buffer to at least 56 bits while input lasts.
  void refill() {
    while (count_ < 56) {
      if (inPos_ == inEnd_ && !readBlock()) return;
      if (inEnd_ - inPos_ >= 8) {
        // Bits above the count are the stream's next bits, so later or-ing is harmless.
        std::uint64_t word = 0;
        for (unsigned b = 0; b < 8; ++b) word |= std::uint64_t{in_[inPos_ + b]} << (8 * b);
        bits_ |= word << count_;
        // Counts only whole bytes that fit: with 10 bits held it takes 6 and ends at 58.
        const unsigned bytes = (63 - count_) >> 3;
        inPos_ += bytes;
        count_ += 8 * bytes;
      } else {
        bits_ |= std::uint64_t{in_[inPos_++]} << count_;
        count_ += 8;
      }
    }
  }

  bool readBlock() {
    if (inputDone_) return false;
    const std::size_t n = read_(in_, kExplodeInputSize);
    // A count above the one asked for is treated like the end of the input.
    if (n == 0 || n > kExplodeInputSize) {
      inputDone_ = true;
      return false;
    }
    inPos_ = 0;
    inEnd_ = n;
    return true;
  }

  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  std::uint64_t take(unsigned n) {
    const std::uint64_t v = bits_ & ((std::uint64_t{1} << n) - 1);
    drop(n);
    return v;
  }

  bool flush() {
    if (pos_ == flushed_) return true;
    const bool ok = write_(out_ + flushed_, pos_ - flushed_);
    // Set even when the write fails, so the flush at the end of run does not offer the same bytes
    // again.
    flushed_ = pos_;
    return ok;
  }

  const ReadFn& read_;
  const WriteFn& write_;
  std::uint8_t* in_;
  std::uint8_t* out_;
  std::size_t inPos_ = 0, inEnd_ = 0;
  bool inputDone_ = false;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  std::size_t pos_ = 0, flushed_ = 0;
};

}  // namespace

CodecStatus explode(const ReadFn& read, const WriteFn& write, std::span<std::uint8_t> work) {
  if (work.size() < kExplodeWorkSize) return CodecStatus::workTooSmall;
  return Decoder(read, write, work.data()).run();
}

CodecStatus explodeBuffer(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> work(kExplodeWorkSize);
  std::size_t at = 0;
  auto read = [&](std::uint8_t* buf, std::size_t count) {
    const std::size_t n = std::min(count, in.size() - at);
    if (n > 0) std::memcpy(buf, in.data() + at, n);
    at += n;
    return n;
  };
  auto write = [&](const std::uint8_t* buf, std::size_t count) {
    // Appends, so earlier contents of out stay in front.
    out.insert(out.end(), buf, buf + count);
    return true;
  };
  return explode(read, write, work);
}

}  // namespace pc::codec
