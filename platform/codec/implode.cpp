/*
 * Packs a whole input, read into memory first, by searching for a cheap sequence of literals and
 * copies. For each block of 65536 bytes a forward pass records the lowest cost in bits found to
 * reach each position, then a backward walk recovers the chosen tokens for the bit writer. The
 * match tables live on between blocks, so a copy may reach back into an earlier block but does not
 * run past the end of its own. The writer must be finished after the end code, or its last bits
 * are lost.
 */
#include "platform/codec/implode.h"

#include <algorithm>
#include <limits>

namespace pc::codec {

namespace {

using format::kLengthClasses;

// Search limits: chain steps per position, and the match length from which the parse takes
// the match without weighing the positions it covers.
constexpr unsigned kMaxChain = 48;
constexpr unsigned kNiceLength = 64;
// Positions parsed in one pass of the cost search.
constexpr std::size_t kBlock = 1 << 16;
constexpr unsigned kHashBits = 15;
constexpr std::size_t kRing = kMaxDictionary;

struct LengthCode {
  std::uint8_t cls;
  std::uint8_t bits;  // code and extra bits
};

constexpr std::array<LengthCode, kEndLength + 1> lengthCodes() {
  std::array<LengthCode, kEndLength + 1> table{};
  for (std::uint8_t c = 0; c < kLengthClasses.size(); ++c) {
    const auto& lc = kLengthClasses[c];
    // Lengths 12 to 15 share class 9 and cost 5 + 2 = 7 bits. The last class stops at 519, the end
    // code.
    for (unsigned l = lc.base; l < lc.base + (1u << lc.extraBits) && l <= kEndLength; ++l) {
      table[l] = {c, static_cast<std::uint8_t>(lc.codeBits + lc.extraBits)};
    }
  }
  return table;
}
constexpr auto kLengthCode = lengthCodes();

class BitWriter {
 public:
  explicit BitWriter(const WriteFn& write) : write_(write) { out_.reserve(kChunk + 16); }

  void put(std::uint32_t bits, unsigned n) {
    // Bits of the argument above n must be zero, or they would spill into the values put next. Up
    // to 7 bits wait here between calls.
    acc_ |= std::uint64_t{bits} << count_;
    count_ += n;
    while (count_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
    if (out_.size() >= kChunk) drain();
  }
  void byte(std::uint8_t b) { put(b, 8); }

  // Writes what is left, the last byte filled with zero bits; false when write refused.
  bool finish() {
    if (count_ > 0) put(0, 8 - count_);
    // Some decoders refuse a stream of fewer than five bytes, such as that of empty input;
    // they all ignore what follows the end code.
    if (total_ + out_.size() < 5) out_.resize(5 - total_, 0);
    drain();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kChunk = 1 << 14;
  void drain() {
    // After one refused write the callback is not called again, and later output is dropped.
    if (ok_ && !out_.empty()) ok_ = write_(out_.data(), out_.size());
    total_ += out_.size();
    out_.clear();
  }

  const WriteFn& write_;
  std::vector<std::uint8_t> out_;
  std::uint64_t acc_ = 0;
  unsigned count_ = 0;
  std::size_t total_ = 0;
  bool ok_ = true;
};

class Encoder {
 public:
  // Bit counts 4, 5 and 6 become sizes 1024, 2048 and 4096. In the tables -1 stands for no
  // position yet.
  Encoder(std::span<const std::uint8_t> data, LiteralMode mode, unsigned dictBits, BitWriter& out)
      : data_(data),
        ascii_(mode == LiteralMode::ascii),
        dictBits_(dictBits),
        dictSize_(std::size_t{1} << (dictBits + 6)),
        out_(out),
        head_(std::size_t{1} << kHashBits, -1),
        prev_(kRing, -1),
        lastPair_(1 << 16, -1) {}

  void run() {
    out_.byte(ascii_ ? 1 : 0);
    out_.byte(static_cast<std::uint8_t>(dictBits_));
    // Empty input runs no block and leaves just the header and the end code.
    for (std::size_t start = 0; start < data_.size() && out_.ok(); start += kBlock) {
      parseBlock(start, std::min(data_.size(), start + kBlock));
    }
    // End code: a copy of length 519.
    out_.put(1, 1);
    putLength(kEndLength);
  }

 private:
  struct Step {
    std::uint32_t cost = std::numeric_limits<std::uint32_t>::max();
    std::uint16_t length = 0;  // 1 for a literal
    std::uint16_t distance = 0;
  };

  unsigned literalCost(std::uint8_t b) const { return 1 + (ascii_ ? format::kAsciiBits[b] : 8); }
  unsigned distanceCost(std::size_t distance, unsigned length) const {
    const unsigned low = length == 2 ? 2 : dictBits_;
    // For distance 100 with 4 low bits, 99 >> 4 picks symbol 6, whose 5 bits make 9 in total.
    return format::kDistanceBits[(distance - 1) >> low] + low;
  }
  unsigned copyCost(unsigned length, std::size_t distance) const {
    return 1 + kLengthCode[length].bits + distanceCost(distance, length);
  }

  std::uint32_t hash3(std::size_t p) const {
    // Reads three bytes, so the caller must make sure that p + 2 is inside the data.
    const std::uint32_t v = data_[p] | (data_[p + 1] << 8) | (data_[p + 2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  // Records p in the match search tables.
  void insert(std::size_t p) {
    if (p + 2 > data_.size()) return;
    // The newest position is enough: for one length, a nearer copy never costs more.
    lastPair_[data_[p] | (data_[p + 1] << 8)] = static_cast<std::int64_t>(p);
    if (p + 3 > data_.size()) return;
    const std::uint32_t h = hash3(p);
    prev_[p % kRing] = head_[h];
    head_[h] = static_cast<std::int64_t>(p);
  }

  void parseBlock(std::size_t start, std::size_t end) {
    const std::size_t n = end - start;
    steps_.assign(n + 1, Step{});
    steps_[0].cost = 0;
    std::size_t skipUntil = start;
    for (std::size_t p = start; p < end; ++p) {
      // Final by now, because tokens lead forward and positions are taken in order.
      const std::uint32_t here = steps_[p - start].cost;
      relax(p - start + 1, here + literalCost(data_[p]), 1, 0);
      // Inside a long match only literals are weighed, but the position is still recorded for
      // later searches.
      if (p < skipUntil) {
        insert(p);
        continue;
      }
      const std::size_t maxLen = std::min<std::size_t>(kMaxCopy, end - p);
      if (maxLen >= 2) {
        const std::int64_t q = lastPair_[data_[p] | (data_[p + 1] << 8)];
        // A copy of length 2 has 2 low distance bits, so 64 symbols reach back 256 bytes at most.
        if (q >= 0 && p - q <= 256) relax(p - start + 2, here + copyCost(2, p - q), 2, p - q);
      }
      unsigned best = 2;
      if (maxLen >= 3) {
        // p itself is not in the table yet; otherwise it would match itself at distance 0.
        std::int64_t q = head_[hash3(p)];
        for (unsigned chain = 0; chain < kMaxChain && q >= 0 && p - q <= dictSize_; ++chain) {
          // best is below maxLen here, so the probe at that index stays inside the block.
          const std::uint8_t* a = &data_[p];
          const std::uint8_t* b = &data_[q];
          unsigned len = 0;
          // A match longer than the best so far must agree at the best length first.
          if (a[best] == b[best]) {
            while (len < maxLen && a[len] == b[len]) ++len;
          }
          if (len > best) {
            // The chain runs from near to far, so lengths from 3 up to best were already offered
            // at a smaller distance.
            for (unsigned l = best + 1; l <= len; ++l) {
              relax(p - start + l, here + copyCost(l, p - q), l, p - q);
            }
            best = len;
            if (len == maxLen) break;
          }
          const std::int64_t next = prev_[q % kRing];
          // Links must lead to older positions; one that does not ends the walk.
          if (next >= q) break;
          q = next;
        }
      }
      if (best >= kNiceLength) skipUntil = p + best;
      insert(p);
    }
    emitBlock(start, n);
  }

  void relax(std::size_t at, std::uint32_t cost, unsigned length, std::size_t distance) {
    Step& s = steps_[at];
    if (cost < s.cost)
      s = {cost, static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
  }

  void emitBlock(std::size_t start, std::size_t n) {
    path_.clear();
    // Collects token ends from last to first: a literal followed by a copy of 5 gives 6, 1, which
    // the next loop reverses.
    for (std::size_t at = n; at > 0; at -= steps_[at].length) path_.push_back(at);
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
      const Step& s = steps_[*it];
      const std::size_t p = start + *it - s.length;
      if (s.length == 1) {
        out_.put(0, 1);
        if (ascii_) {
          const auto& code = format::kAsciiCodes[data_[p]];
          out_.put(code.bits, code.length);
        } else {
          out_.put(data_[p], 8);
        }
      } else {
        out_.put(1, 1);
        putLength(s.length);
        const unsigned low = s.length == 2 ? 2 : dictBits_;
        const std::size_t d = s.distance - 1u;
        const auto& code = format::kDistanceCodes[d >> low];
        out_.put(code.bits, code.length);
        out_.put(static_cast<std::uint32_t>(d & ((1u << low) - 1)), low);
      }
    }
  }

  void putLength(unsigned length) {
    const auto& lc = kLengthClasses[kLengthCode[length].cls];
    const auto& code = format::kLengthCodes[kLengthCode[length].cls];
    out_.put(code.bits, code.length);
    // Length 13 is sent as class 9 with 13 - 12 = 1 in two extra bits.
    out_.put(length - lc.base, lc.extraBits);
  }

  std::span<const std::uint8_t> data_;
  bool ascii_;
  unsigned dictBits_;
  std::size_t dictSize_;
  BitWriter& out_;
  std::vector<std::int64_t> head_, prev_, lastPair_;
  std::vector<Step> steps_;
  std::vector<std::size_t> path_;
};

}  // namespace

CodecStatus implode(const ReadFn& read, const WriteFn& write, LiteralMode mode,
                    std::size_t dictionarySize) {
  const unsigned bits = dictionaryBits(dictionarySize);
  if (bits == 0) return CodecStatus::badDictionary;
  if (mode != LiteralMode::binary && mode != LiteralMode::ascii) return CodecStatus::badMode;
  std::vector<std::uint8_t> data;
  std::size_t filled = 0;
  for (;;) {
    data.resize(filled + (1 << 16));
    const std::size_t n = read(data.data() + filled, data.size() - filled);
    // A read may deliver less than asked; only 0 or an impossible count ends the input.
    if (n == 0 || n > data.size() - filled) break;
    filled += n;
  }
  // Cuts off the unused tail, which would otherwise be packed as data.
  data.resize(filled);
  BitWriter out(write);
  Encoder(data, mode, bits, out).run();
  return out.finish() ? CodecStatus::ok : CodecStatus::aborted;
}

CodecStatus implodeBuffer(std::span<const std::uint8_t> in, LiteralMode mode,
                          std::size_t dictionarySize, std::vector<std::uint8_t>& out) {
  std::size_t at = 0;
  auto read = [&](std::uint8_t* buf, std::size_t count) {
    const std::size_t n = std::min(count, in.size() - at);
    std::copy_n(in.data() + at, n, buf);
    at += n;
    return n;
  };
  auto write = [&](const std::uint8_t* buf, std::size_t count) {
    out.insert(out.end(), buf, buf + count);
    return true;
  };
  return implode(read, write, mode, dictionarySize);
}

}  // namespace pc::codec
