// diskpack as the build and a user run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/codec/explode.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::writeFile;

namespace {

std::string diskpack() { return testing_support::builtProgram("tools/diskpack/diskpack"); }

std::string exploded(const std::string& packed) {
  std::vector<std::uint8_t> out;
  const auto status = pc::codec::explodeBuffer(
      std::span(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()), out);
  EXPECT_EQ(status, pc::codec::CodecStatus::ok);
  return std::string(out.begin(), out.end());
}

std::string sample() {
  std::mt19937 gen(3);
  std::string s;
  for (int i = 0; i < 20000; ++i) s += gen() % 4 ? "Zahl " : "Uhr\n";
  return s;
}

TEST(Diskpack, ImplodesWithTheChosenModeAndDictionaryAndExplodesBack) {
  const std::string dir = testing_support::tempDir();
  writeFile(dir + "/in", sample());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, std::string("\x00\x06", 2)},
      {{"--ascii"}, std::string("\x01\x06", 2)},
      {{"--dict", "1024"}, std::string("\x00\x04", 2)},
      {{"--ascii", "--dict", "2048"}, std::string("\x01\x05", 2)},
  };
  for (const auto& [options, header] : cases) {
    std::vector<std::string> args{"implode"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {dir + "/in", dir + "/packed"});
    ASSERT_EQ(runProcess(diskpack(), args, {}).exitCode, 0);
    const std::string packed = readFile(dir + "/packed");
    EXPECT_EQ(packed.substr(0, 2), header);
    EXPECT_LT(packed.size(), sample().size() / 3);
    ASSERT_EQ(runProcess(diskpack(), {"explode", dir + "/packed", dir + "/out"}, {}).exitCode, 0);
    EXPECT_EQ(readFile(dir + "/out"), sample());
  }
}

TEST(Diskpack, ReportsBadInputAndBadUse) {
  const std::string dir = testing_support::tempDir();
  writeFile(dir + "/text", "kein gepackter Inhalt");
  auto r = runProcess(diskpack(), {"explode", dir + "/text", dir + "/out"}, {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ungültig"), std::string::npos) << r.err;
  EXPECT_EQ(runProcess(diskpack(), {"explode", dir + "/missing", dir + "/out"}, {}).exitCode, 1);
  EXPECT_EQ(runProcess(diskpack(), {"implode", "--dict", "512", "a", "b"}, {}).exitCode, 2);
  EXPECT_EQ(runProcess(diskpack(), {"pack"}, {}).exitCode, 2);
}

TEST(Diskpack, LaysOutOneFolderPerDiskWithSetupOnTheFirst) {
  const std::string dir = testing_support::tempDir();
  fs::create_directories(dir + "/files/daten");
  writeFile(dir + "/files/prog", sample());
  writeFile(dir + "/files/daten/Karte.dat", "Karte");
  writeFile(dir + "/files/LIES.MICH", "Text");
  fs::create_directories(dir + "/bin");
  writeFile(dir + "/bin/setup", "setup program");
  const std::string script =
      "[DISKS]\r\n1 = ERSTE, Diskette 1\r\n"
      "[FILES]\r\n"
      "2:DATEN\\KARTE.DAT, Karte, KARTEN\r\n"
      "1:PROG, Programm, , PACK\r\n"
      "2:LIES.MICH, , , PACK ASCII\r\n";
  writeFile(dir + "/SETUP.INF", script);
  const auto r = runProcess(
      diskpack(),
      {"disks", dir + "/SETUP.INF", dir + "/out", "--from", dir + "/files", "--from", dir + "/bin"},
      {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir + "/out/ERSTE/SETUP.INF"), script);
  EXPECT_EQ(readFile(dir + "/out/ERSTE/setup"), "setup program");
  EXPECT_EQ(exploded(readFile(dir + "/out/ERSTE/PROG$")), sample());
  EXPECT_FALSE(fs::exists(dir + "/out/ERSTE/PROG"));
  EXPECT_EQ(readFile(dir + "/out/DISK2/DATEN/KARTE.DAT"), "Karte");
  const std::string packedText = readFile(dir + "/out/DISK2/LIES.MICH$");
  EXPECT_EQ(packedText[0], 1) << "ASCII literals";
  EXPECT_EQ(exploded(packedText), "Text");
  EXPECT_FALSE(fs::exists(dir + "/out/DISK2/setup"));
}

TEST(Diskpack, NamesAFileItCannotFind) {
  const std::string dir = testing_support::tempDir();
  writeFile(dir + "/SETUP.INF", "[FILES]\n1:FEHLT.EXE\n");
  const auto r = runProcess(diskpack(), {"disks", dir + "/SETUP.INF", dir + "/out"}, {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("FEHLT.EXE"), std::string::npos) << r.err;
}

}  // namespace
