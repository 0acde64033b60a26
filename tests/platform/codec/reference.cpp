/*
 * Wraps two outside codecs so that tests can pass and receive plain byte vectors. StormLib runs in
 * this process and moves data through callbacks that share a Streams object, while the node-pkware
 * programs run as child processes and exchange files in a temporary directory. Failures surface
 * differently: stormImplode throws, stormExplode returns StormLib's status, and the node functions
 * return nullopt.
 */
#include "tests/platform/codec/reference.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/run_process.h"

// StormLib exports the compression library's two functions under their own names.
extern "C" {
unsigned int implode(unsigned int (*readBuf)(char*, unsigned int*, void*),
                     void (*writeBuf)(char*, unsigned int*, void*), char* work, void* param,
                     unsigned int* type, unsigned int* dictSize);
unsigned int explode(unsigned int (*readBuf)(char*, unsigned int*, void*),
                     void (*writeBuf)(char*, unsigned int*, void*), char* work, void* param);
}

namespace codec_reference {

namespace {

// Larger than either function's work area.
constexpr std::size_t kStormWork = 65536;

// Passed to StormLib as the untyped param and handed back to both callbacks. It borrows the
// vectors, which must outlive the call, and at never exceeds the input's size.
struct Streams {
  const Bytes* in;
  std::size_t at = 0;
  Bytes* out;
};

unsigned int readInput(char* buf, unsigned int* size, void* param) {
  auto* s = static_cast<Streams*>(param);
  const std::size_t n = std::min<std::size_t>(*size, s->in->size() - s->at);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(buf, s->in->data() + s->at, n);
  s->at += n;
  return static_cast<unsigned int>(n);
}

void writeOutput(char* buf, unsigned int* size, void* param) {
  auto* s = static_cast<Streams*>(param);
  s->out->insert(s->out->end(), buf, buf + *size);
}

std::string nodeBin(const std::string& name) {
  return std::string(NODE_PKWARE_DIR) + "/node_modules/.bin/" + name;
}

std::string dictFlag(unsigned dictionarySize) {
  // Any size other than 1024 and 2048 becomes "--large", so an invalid size is not detected here.
  return dictionarySize == 1024 ? "--small" : dictionarySize == 2048 ? "--medium" : "--large";
}

std::optional<Bytes> runNode(const std::string& program, const Bytes& input,
                             std::vector<std::string> flags) {
  const std::string dir = testing_support::tempDir();
  const std::string in = dir + "/in", out = dir + "/out";
  testing_support::writeFile(in, std::string(input.begin(), input.end()));
  std::vector<std::string> args{in};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back("--output=" + out);
  const auto r = testing_support::runProcess(nodeBin(program), args, {}, 60000);
  // The output file is read only after a successful exit, so a partial result is never returned.
  if (r.exitCode != 0) return std::nullopt;
  const std::string text = testing_support::readFile(out);
  return Bytes(text.begin(), text.end());
}

}  // namespace

Bytes stormImplode(const Bytes& data, pc::codec::LiteralMode mode, unsigned dictionarySize) {
  Bytes out;
  Streams s{&data, 0, &out};
  std::vector<char> work(kStormWork);
  // The enum's numeric value goes to StormLib unchanged. Type and size are copied to locals
  // because implode takes them by pointer.
  unsigned int type = static_cast<unsigned int>(mode);
  unsigned int dict = dictionarySize;
  if (implode(readInput, writeOutput, work.data(), &s, &type, &dict) != 0) {
    throw std::runtime_error("StormLib implode failed");
  }
  return out;
}

int stormExplode(const Bytes& packed, Bytes& out) {
  // Output is appended to out, which is not cleared, so callers pass an empty vector.
  Streams s{&packed, 0, &out};
  std::vector<char> work(kStormWork);
  return static_cast<int>(explode(readInput, writeOutput, work.data(), &s));
}

bool nodePkwareAvailable() {
  return std::filesystem::exists(nodeBin("implode")) && std::filesystem::exists(nodeBin("explode"));
}

std::optional<Bytes> nodeImplode(const Bytes& data, pc::codec::LiteralMode mode,
                                 unsigned dictionarySize) {
  return runNode(
      "implode", data,
      {mode == pc::codec::LiteralMode::ascii ? "--ascii" : "--binary", dictFlag(dictionarySize)});
}

std::optional<Bytes> nodeExplode(const Bytes& packed) { return runNode("explode", packed, {}); }

}  // namespace codec_reference
