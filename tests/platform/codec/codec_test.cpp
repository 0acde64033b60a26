// Explode and implode against each other and against two independent codecs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/codec/explode.h"
#include "platform/codec/implode.h"
#include "tests/platform/codec/reference.h"

namespace {

using codec_reference::Bytes;
using pc::codec::CodecStatus;
using pc::codec::LiteralMode;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  // Keeps the low 8 bits of each output. The standard fixes the generator's sequence, so a seed
  // gives the same bytes on every platform.
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// German-looking text: words drawn from a small vocabulary, so it repeats like prose does.
Bytes text(std::size_t n, unsigned seed = 7) {
  static const char* words[] = {"Aufgabe", "Zahl",  "rechnen", "und",     "die",     "Schule",
                                "Plus",    "Minus", "richtig", "falsch",  "Uhr",     "Stunde",
                                "Minute",  "neun",  "zehn",    "hundert", "tausend", "Kind"};
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) {
    s += words[gen() % std::size(words)];
    // About one word in nine ends a sentence and a line; the others are followed by a space.
    s += gen() % 9 == 0 ? ".\r\n" : " ";
  }
  // The loop overshoots by up to one word and its ending, so the text is cut to exactly n bytes,
  // possibly inside a word.
  s.resize(n);
  return bytes(s);
}

struct Sample {
  std::string name;
  Bytes data;
};

std::vector<Sample> samples(unsigned dictionarySize) {
  std::vector<Sample> s{
      {"empty", {}},
      {"one byte", bytes("A")},
      {"two bytes", bytes("AB")},
      {"repeated byte", Bytes(20000, 'a')},
      {"short period", bytes(std::string(3000, 'x') + "abcabcabcabcabcabc")},
      {"random", randomBytes(10000, 1)},
      {"text", text(30000)},
      {"all byte values", {}},
  };
  // Fills the last entry of the list above, so this must run before anything else is appended. As
  // 37 is odd, 256 consecutive values of i give each byte value once, and 512 give each twice.
  for (int i = 0; i < 512; ++i) s.back().data.push_back(static_cast<std::uint8_t>(i * 37));
  // Lengths just below, at and just above the dictionary size, and two beyond twice that size, put
  // the end of the data on both sides of the window's edge.
  for (std::size_t len : {dictionarySize - 1, dictionarySize, dictionarySize + 1,
                          2 * dictionarySize + 517, 2 * dictionarySize + 518}) {
    s.push_back({"text of " + std::to_string(len), text(len, static_cast<unsigned>(len))});
  }
  // The same random block twice: copies from exactly the dictionary size back.
  Bytes twice = randomBytes(dictionarySize, 2);
  twice.insert(twice.end(), twice.begin(), twice.end());
  s.push_back({"block repeated at the dictionary size", twice});
  return s;
}

Bytes ourImplode(const Bytes& data, LiteralMode mode, unsigned dictionarySize) {
  Bytes out;
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // the caller goes on with whatever is in out.
  EXPECT_EQ(pc::codec::implodeBuffer(data, mode, dictionarySize, out), CodecStatus::ok);
  return out;
}

CodecStatus ourExplode(const Bytes& packed, Bytes& out) {
  // Emptied first, so that the caller compares nothing but this call's output.
  out.clear();
  return pc::codec::explodeBuffer(packed, out);
}

struct Format {
  LiteralMode mode;
  unsigned dictionarySize;
};

std::string name(const Format& f) {
  // Gives names such as "ascii1024". GoogleTest accepts only letters, digits and underscores in
  // parameter names, and they must be unique within the suite.
  return std::string(f.mode == LiteralMode::ascii ? "ascii" : "binary") +
         std::to_string(f.dictionarySize);
}
// GoogleTest finds this through the argument's namespace and uses it to show the parameter in
// failure messages instead of raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << name(f); }
std::string formatName(const testing::TestParamInfo<Format>& info) { return name(info.param); }

class CodecFormat : public testing::TestWithParam<Format> {};

TEST_P(CodecFormat, ExplodesStormLibStreams) {
  const auto [mode, dict] = GetParam();
  for (const auto& sample : samples(dict)) {
    SCOPED_TRACE(sample.name);
    Bytes out;
    // The reference stream is built first; stormImplode throws if StormLib fails, so a failed
    // status here concerns explode alone.
    ASSERT_EQ(ourExplode(codec_reference::stormImplode(sample.data, mode, dict), out),
              CodecStatus::ok);
    EXPECT_EQ(out, sample.data);
  }
}

TEST_P(CodecFormat, StormLibExplodesOurStreams) {
  const auto [mode, dict] = GetParam();
  for (const auto& sample : samples(dict)) {
    SCOPED_TRACE(sample.name);
    const Bytes packed = ourImplode(sample.data, mode, dict);
    // Guards the two header reads below. Even empty input must give a stream with both header
    // bytes.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], mode == LiteralMode::ascii ? 1 : 0);
    // The second header byte holds the dictionary size as a power of two less 6: 1024 is 2 to the
    // 10th, stored as 4, and 4096 is stored as 6.
    EXPECT_EQ(packed[1], pc::codec::dictionaryBits(dict));
    Bytes theirs, ours;
    EXPECT_EQ(codec_reference::stormExplode(packed, theirs), 0);
    EXPECT_EQ(theirs, sample.data);
    // Our own explode reads the same stream, so a failure on one side only tells whether the
    // writer or a reader is off.
    ASSERT_EQ(ourExplode(packed, ours), CodecStatus::ok);
    EXPECT_EQ(ours, sample.data);
  }
}

TEST_P(CodecFormat, ImplodesAboutAsSmallAsStormLib) {
  const auto [mode, dict] = GetParam();
  for (const auto& sample : samples(dict)) {
    // Tiny samples are left out because a difference of a few bytes would be a large share of
    // their size.
    if (sample.data.size() < 1000) continue;
    SCOPED_TRACE(sample.name);
    const auto theirs = codec_reference::stormImplode(sample.data, mode, dict).size();
    const auto ours = ourImplode(sample.data, mode, dict).size();
    // Allows two percent, rounded down, plus two bytes: if StormLib needs 5000 bytes, ours may
    // take 5000 + 100 + 2 = 5102.
    EXPECT_LE(ours, theirs + theirs / 50 + 2) << "StormLib " << theirs << ", ours " << ours;
  }
}

TEST_P(CodecFormat, AgreesWithNodePkware) {
  // GTEST_SKIP returns from the test, so nothing below runs without the programs.
  if (!codec_reference::nodePkwareAvailable()) GTEST_SKIP() << "node-pkware is not installed";
  const auto [mode, dict] = GetParam();
  // Fewer and smaller inputs than samples() gives, as each one starts two external processes. The
  // last is longer than two dictionaries: 2566 bytes for a size of 1024.
  for (const Bytes& data : {text(5000), randomBytes(3000, 3), text(2 * dict + 518, 4)}) {
    const auto theirs = codec_reference::nodeImplode(data, mode, dict);
    ASSERT_TRUE(theirs.has_value());
    Bytes out;
    ASSERT_EQ(ourExplode(*theirs, out), CodecStatus::ok);
    EXPECT_EQ(out, data);
    const auto back = codec_reference::nodeExplode(ourImplode(data, mode, dict));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, data);
  }
}

TEST_P(CodecFormat, EveryCutStreamIsAnError) {
  const auto [mode, dict] = GetParam();
  const Bytes packed = ourImplode(text(3000), mode, dict);
  // Tries every proper prefix, from no bytes at all to one byte short. Since the end code closes
  // the stream, none of them may pass as complete, even if all the text has already been decoded.
  for (std::size_t len = 0; len < packed.size(); ++len) {
    Bytes out;
    ASSERT_EQ(ourExplode(Bytes(packed.begin(), packed.begin() + len), out), CodecStatus::truncated)
        << "cut to " << len << " of " << packed.size() << " bytes";
  }
}

// Runs each CodecFormat test for the six pairings of two literal modes and three dictionary sizes.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, CodecFormat,
    testing::Values(Format{LiteralMode::binary, 1024}, Format{LiteralMode::binary, 2048},
                    Format{LiteralMode::binary, 4096}, Format{LiteralMode::ascii, 1024},
                    Format{LiteralMode::ascii, 2048}, Format{LiteralMode::ascii, 4096}),
    formatName);

TEST(Explode, DecodesTheShortReferenceStream) {
  Bytes out;
  // Eight bytes give thirteen characters, more than literals alone could yield, so the result
  // depends on copying from output already decoded.
  ASSERT_EQ(ourExplode({0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, out), CodecStatus::ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "AIAIAIAIAIAIA");
}

TEST(Explode, RejectsDamagedStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    CodecStatus status;
  };
  // The mode and dictionary cases change one header byte of the valid stream in the test above and
  // keep the rest, so that byte alone can cause the error. The last case is the same stream
  // without its final byte.
  const Case cases[] = {
      {"empty", {}, CodecStatus::truncated},
      {"header only", {0x00, 0x04}, CodecStatus::truncated},
      {"literal mode 2", {0x02, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, CodecStatus::badMode},
      {"dictionary bits 3",
       {0x00, 0x03, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f},
       CodecStatus::badDictionary},
      {"dictionary bits 7",
       {0x00, 0x07, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f},
       CodecStatus::badDictionary},
      // A copy of three bytes from one back, before anything was decoded.
      {"copy before the start", {0x00, 0x04, 0x1f, 0x00}, CodecStatus::badData},
      // "AI" then a copy of eleven bytes from three back.
      {"copy reaching past the start",
       {0x00, 0x04, 0x82, 0x24, 0x25, 0x97, 0x80, 0x7f},
       CodecStatus::badData},
      {"end code cut", {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80}, CodecStatus::truncated},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_EQ(ourExplode(c.stream, out), c.status) << c.what;
  }
}

TEST(Explode, WorksWithAnyReadSizeAndKeepsToTheWorkArea) {
  const Bytes data = text(50000);
  const Bytes packed = ourImplode(data, LiteralMode::ascii, 4096);
  // The reader hands out at most this many bytes per call, even if more were asked for. A short
  // read must therefore not be taken for the end of the input; only a return of 0 means that.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{2048}}) {
    std::size_t at = 0, largestRead = 0;
    Bytes out;
    auto read = [&](std::uint8_t* buf, std::size_t count) {
      largestRead = std::max(largestRead, count);
      // The remaining length is part of the minimum, so at never passes the end and the reader
      // returns 0 once the stream is used up.
      const std::size_t n = std::min({chunk, count, packed.size() - at});
      std::copy_n(packed.begin() + at, n, buf);
      at += n;
      return n;
    };
    auto write = [&](const std::uint8_t* buf, std::size_t count) {
      out.insert(out.end(), buf, buf + count);
      return true;
    };
    // The work area lies inside a larger buffer whose edges must stay untouched.
    Bytes area(pc::codec::kExplodeWorkSize + 64, 0xa5);
    // The span starts 32 bytes in and leaves 32 bytes behind it, so a write just outside the work
    // area changes the filler checked below.
    std::span<std::uint8_t> work(area.data() + 32, pc::codec::kExplodeWorkSize);
    ASSERT_EQ(pc::codec::explode(read, write, work), CodecStatus::ok) << chunk;
    EXPECT_EQ(out, data);
    // A request larger than the whole work area could not fit into it, whatever the reader then
    // returned.
    EXPECT_LE(largestRead, pc::codec::kExplodeWorkSize);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 32), Bytes(32, 0xa5));
    EXPECT_EQ(Bytes(area.end() - 32, area.end()), Bytes(32, 0xa5));
  }
}

TEST(Explode, StopsWhenTheOutputFails) {
  // Random bytes hardly compress, so the packed stream stays near 100000 bytes and much of it is
  // still unread when the first output is due.
  const Bytes packed = ourImplode(randomBytes(100000, 5), LiteralMode::binary, 4096);
  std::size_t at = 0;
  int writes = 0;
  auto read = [&](std::uint8_t* buf, std::size_t count) {
    const std::size_t n = std::min(count, packed.size() - at);
    std::copy_n(packed.begin() + at, n, buf);
    at += n;
    return n;
  };
  auto refuse = [&](const std::uint8_t*, std::size_t) {
    ++writes;
    return false;
  };
  std::vector<std::uint8_t> work(pc::codec::kExplodeWorkSize);
  EXPECT_EQ(pc::codec::explode(read, refuse, work), CodecStatus::aborted);
  // The first refusal must end the decoding: no second write is tried, and the check below shows
  // that input was left unread.
  EXPECT_EQ(writes, 1);
  EXPECT_LT(at, packed.size());
}

TEST(Explode, NeedsItsWholeWorkArea) {
  // One byte too few is enough to be refused. The reader would report an empty input, so a late
  // size check would show up as truncated instead.
  std::vector<std::uint8_t> work(pc::codec::kExplodeWorkSize - 1);
  auto read = [](std::uint8_t*, std::size_t) -> std::size_t { return 0; };
  auto write = [](const std::uint8_t*, std::size_t) { return true; };
  EXPECT_EQ(pc::codec::explode(read, write, work), CodecStatus::workTooSmall);
}

TEST(Implode, AcceptsOnlyTheThreeDictionarySizes) {
  // 512 and 8192 are the powers of two next to the accepted range, and 1000 lies close to a valid
  // size without being one.
  for (unsigned dict : {0u, 512u, 1000u, 8192u}) {
    Bytes out;
    EXPECT_EQ(pc::codec::implodeBuffer(bytes("abc"), LiteralMode::binary, dict, out),
              CodecStatus::badDictionary)
        << dict;
  }
}

}  // namespace
