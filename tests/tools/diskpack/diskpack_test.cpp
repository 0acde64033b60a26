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

// Unpacks data with the platform's own decoder instead of the program under test. The status check
// is an EXPECT because an ASSERT needs a function that returns void; after a failure the caller
// still gets whatever was unpacked.
std::string exploded(const std::string& packed) {
  std::vector<std::uint8_t> out;
  const auto status = pc::codec::explodeBuffer(
      std::span(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()), out);
  EXPECT_EQ(status, pc::codec::CodecStatus::ok);
  return std::string(out.begin(), out.end());
}

// About 95,000 bytes made of two words, roughly three "Zahl " to one "Uhr\n", so it packs well.
// The seed is fixed and the standard defines mt19937's sequence, so repeated calls give the same
// text and the tests can compare against a fresh call.
std::string sample() {
  std::mt19937 gen(3);
  std::string s;
  for (int i = 0; i < 20000; ++i) s += gen() % 4 ? "Zahl " : "Uhr\n";
  return s;
}

TEST(Diskpack, ImplodesWithTheChosenModeAndDictionaryAndExplodesBack) {
  const std::string dir = testing_support::tempDir();
  writeFile(dir + "/in", sample());
  // Each case pairs the options with the first two bytes expected in the packed file. The first is
  // the literal mode, 0 for binary and 1 for ASCII; the second gives the dictionary as 64 shifted
  // left by it, so 4 is 1024, 5 is 2048 and the default 6 is 4096. The explicit length 2 is needed
  // because a plain C string would end at the zero byte.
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
    // Guards against output that is merely stored: with about 95,000 bytes in, the packed file
    // must stay below some 31,700.
    EXPECT_LT(packed.size(), sample().size() / 3);
    ASSERT_EQ(runProcess(diskpack(), {"explode", dir + "/packed", dir + "/out"}, {}).exitCode, 0);
    EXPECT_EQ(readFile(dir + "/out"), sample());
  }
}

TEST(Diskpack, ReportsBadInputAndBadUse) {
  const std::string dir = testing_support::tempDir();
  writeFile(dir + "/text", "kein gepackter Inhalt");
  // The text starts with 'k', which is neither of the two literal modes, so it cannot pass as
  // packed data.
  auto r = runProcess(diskpack(), {"explode", dir + "/text", dir + "/out"}, {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ungültig"), std::string::npos) << r.err;
  EXPECT_EQ(runProcess(diskpack(), {"explode", dir + "/missing", dir + "/out"}, {}).exitCode, 1);
  // Exit code 2 stands for a wrong call and 1 for a failure while working on files. 512 is not
  // among the format's dictionary sizes, so it counts as a wrong call.
  EXPECT_EQ(runProcess(diskpack(), {"implode", "--dict", "512", "a", "b"}, {}).exitCode, 2);
  EXPECT_EQ(runProcess(diskpack(), {"pack"}, {}).exitCode, 2);
}

// Covers how the script drives the layout. Disk 1 takes its folder name from [DISKS], while disk 2
// has no entry there and becomes DISK2. The host files differ in letter case from the script
// (daten/Karte.dat against DATEN\KARTE.DAT), and the output follows the script. setup is named
// nowhere in the script; it is found through the second --from and goes on the first disk.
TEST(Diskpack, LaysOutOneFolderPerDiskWithSetupOnTheFirst) {
  const std::string dir = testing_support::tempDir();
  fs::create_directories(dir + "/files/daten");
  writeFile(dir + "/files/prog", sample());
  writeFile(dir + "/files/daten/Karte.dat", "Karte");
  writeFile(dir + "/files/LIES.MICH", "Text");
  fs::create_directories(dir + "/bin");
  writeFile(dir + "/bin/setup", "setup program");
  // The third field of a file line may be left empty, but its comma must stay so that PACK remains
  // the fourth.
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
  // A packed file carries a $ in its name, here PROG$, and the plain name must not appear beside
  // it.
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
  // No --from is given and FEHLT.EXE is not created, so the run has to fail and name the file.
  const auto r = runProcess(diskpack(), {"disks", dir + "/SETUP.INF", dir + "/out"}, {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("FEHLT.EXE"), std::string::npos) << r.err;
}

// Names with umlauts: the script in code page 437 as setup reads it, or in UTF-8 as an editor
// may save it; the files on the host in UTF-8, found in any letter case, umlauts included. setup
// finds and installs what diskpack laid out.
TEST(Diskpack, NamesWithUmlautsAreLaidOutSoThatSetupInstallsThem) {
  struct Case {
    const char* what;
    std::string script;
  };
  const std::string body =
      "[SETUP]\r\nDEFDIR = C:\\WOBBEL\r\n[DISKS]\r\n1 = DISK1, Diskette 1\r\n[FILES]\r\n";
  // In code page 437 the bytes 8E, 84, 81 and E1 are Ä, ä, ü and ß. The literal is broken after
  // \xE1 because a hex escape swallows every hex digit that follows, and the e of "e.txt" would be
  // taken as one.
  const Case cases[] = {
      {"code page 437", body + "1:R\x8eTSEL.TXT, R\x84tsel\r\n1:Gr\x81\xE1"
                               "e.txt, , , PACK ASCII\r\n"},
      {"UTF-8", body + "1:RÄTSEL.TXT, Rätsel\r\n1:Grüße.txt, , , PACK ASCII\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testing_support::tempDir();
    fs::create_directories(dir + "/files");
    fs::create_directories(dir + "/c");
    writeFile(dir + "/files/Rätsel.txt", "Was ist das?");
    writeFile(dir + "/files/Grüße.txt", "Viele Grüße");
    writeFile(dir + "/SETUP.INF", c.script);
    // The second --from is the directory of the built setup program, so the real installer lands
    // on DISK1 and can be run from there below.
    const auto r =
        runProcess(diskpack(),
                   {"disks", dir + "/SETUP.INF", dir + "/out", "--from", dir + "/files", "--from",
                    fs::path(testing_support::builtProgram("setup/setup")).parent_path().string()},
                   {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir + "/out/DISK1/RÄTSEL.TXT"), "Was ist das?");
    // The $ takes the place of the last letter of the extension here: Grüße.txt is laid out as
    // Grüße.tx$.
    EXPECT_TRUE(fs::exists(dir + "/out/DISK1/Grüße.tx$"));
    // Drive A: is the laid-out folder and C: an empty directory, so DEFDIR C:\WOBBEL ends up as
    // c/WOBBEL on the host. The installed file has its full name and unpacked content again.
    const auto installed = runProcess(dir + "/out/DISK1/setup", {},
                                      {{"PC_VIDEO", "headless"},
                                       {"PC_DRIVES", "A=" + dir + "/out;C=" + dir + "/c"},
                                       {"PC_KEYS", "{Enter}{Enter}{Enter}"}});
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_EQ(readFile(dir + "/c/WOBBEL/RÄTSEL.TXT"), "Was ist das?");
    EXPECT_EQ(readFile(dir + "/c/WOBBEL/Grüße.txt"), "Viele Grüße");
  }
}

TEST(Diskpack, SaysWhatIsMissingInGerman) {
  const std::string dir = testing_support::tempDir();
  // The script holds ä as the single byte 84, while the message expected below has it in UTF-8,
  // with the small letter kept between the capitals.
  writeFile(dir + "/SETUP.INF", "[FILES]\n1:F\x84HRE.EXE\n");
  auto r = runProcess(diskpack(), {"disks", dir + "/SETUP.INF", dir + "/out"}, {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Datei nicht gefunden: FäHRE.EXE"), std::string::npos) << r.err;
  writeFile(dir + "/SETUP.INF", "[SETUP]\n");
  r = runProcess(diskpack(), {"disks", dir + "/SETUP.INF", dir + "/out"}, {});
  EXPECT_NE(r.err.find("das Skript nennt keine Dateien"), std::string::npos) << r.err;
  r = runProcess(diskpack(), {"pack"}, {});
  // rfind with start 0 can match only at the very beginning, so this asks that the error output
  // starts with the usage line.
  EXPECT_EQ(r.err.rfind("Aufruf: diskpack", 0), 0u) << r.err;
}

}  // namespace
