// mathe as a user starts it: headless under a key script, with stand-ins for the programs it
// starts found along PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/run_process.h"

using testing_support::builtProgram;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::tempDir;
using testing_support::writeFile;

namespace {

class MatheRun : public ::testing::Test {
 protected:
  // A stand-in program that notes its arguments and what it was given of mathe's settings.
  void standIn(const std::string& name, int exitCode = 0) {
    const std::string path = bin_ + "/" + name;
    // $* joins the arguments with spaces, so a start without arguments leaves the name and one
    // trailing space. ${PC_KEYS-unset} gives "unset" only for a variable that is not there; an
    // empty one would show as empty.
    writeFile(path, "#!/bin/sh\necho \"" + name + " $*\" >> " + dir_ + "/started\n" +
                        "echo \"keys=${PC_KEYS-unset} snapshot=${PC_SNAPSHOT-unset}\" >> " + dir_ +
                        "/env\nexit " + std::to_string(exitCode) + "\n");
    // Without the execute right the script could not be started from PATH.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  testing_support::ProcessResult run(const std::string& keys) {
    return runProcess(builtProgram("chooser/mathe"), {},
                      {{"PC_VIDEO", "headless"},
                       {"PC_KEYS", keys},
                       {"PC_CLOCK", "2024-03-04T10:00:00"},
                       {"PC_SNAPSHOT", dir_ + "/end.txt"},
                       {"PC_TRACE", dir_ + "/trace"},
                       {"PATH", bin_ + ":" + std::getenv("PATH")}});
  }
  std::string started() const {
    return std::filesystem::exists(dir_ + "/started") ? readFile(dir_ + "/started") : "";
  }
  // bin_ is built from dir_, so dir_ must stay declared first.
  std::string dir_ = tempDir(), bin_ = dir_ + "/bin";
  void SetUp() override { std::filesystem::create_directory(bin_); }
};

TEST_F(MatheRun, EscEndsAtOnceWithoutStartingAnything) {
  // Nothing should start it; it is there so that a wrong start would leave a line.
  standIn("trainer");
  const auto r = run("{Esc}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(started(), "");
  const std::string screen = readFile(dir_ + "/end.txt");
  EXPECT_NE(screen.find("Was möchtest du heute üben?"), std::string::npos) << screen;
  EXPECT_NE(screen.find("201  Vergleich von Zahlen bis 10"), std::string::npos) << screen;
}

TEST_F(MatheRun, ChoosingATopicStartsTheTrainerWithItsCodeAndComesBack) {
  standIn("trainer");
  struct Case {
    std::string keys, expect;
  };
  // The menu opens on the leftmost group, so Left goes round to the far end. In the last case five
  // Lefts and End reach 446, then Right and Home reach 101.
  const std::vector<Case> cases = {
      {"{Enter}{Esc}", "trainer 201\n"},
      {"{Right}{Down}{Down}{Down}{Down}{Enter}{Esc}", "trainer 305\n"},
      {"{Left}{Left}{Left}{Left}{Left}{End}{Enter}{Right}{Home}{Enter}{Esc}",
       "trainer 446\ntrainer 101\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ + "/started");
    const auto r = run(c.keys);
    EXPECT_EQ(r.exitCode, 0) << c.keys << r.err << r.out;
    EXPECT_EQ(started(), c.expect) << c.keys;
  }
  // The key script and the snapshot stay mathe's own.
  EXPECT_NE(readFile(dir_ + "/env").find("keys=unset snapshot=unset"), std::string::npos);
}

TEST_F(MatheRun, AClickOnATabChoosesTheGroupAndAClickOnATopicStartsIt) {
  standIn("trainer");
  // The tab "2. Klasse" begins in column 13 of row 3; the fifth topic is on row 9.
  const auto r = run("{click 14 3}{click 10 9}{click 3 3}{click 70 5}{Esc}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Topics begin on row 5: row 9 is the fifth, 305, and row 5 the first, 201, which a click as far
  // right as column 70 still hits.
  EXPECT_EQ(started(), "trainer 305\ntrainer 201\n");
}

TEST_F(MatheRun, TheGamesAndClocksStartWithoutArguments) {
  standIn("playerguess1000");
  standIn("clockhands");
  const auto r = run("{Left}{Left}{End}{Enter}{Home}{Enter}{Esc}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(started(), "playerguess1000 \nclockhands \n");
}

TEST_F(MatheRun, AMissingOrFailingProgramIsToldInAMessageBox) {
  standIn("trainer", 4);
  // The stand-in trainer fails; no clockset is anywhere.
  auto r = run("{Enter}{snap " + dir_ + "/failed.txt}{Enter}{Left}{Left}{Down}{Enter}{snap " +
               dir_ + "/missing.txt}{Enter}{Esc}");
  // A program's failure does not become mathe's own exit code.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string failed = readFile(dir_ + "/failed.txt");
  EXPECT_NE(failed.find("Fehler"), std::string::npos) << failed;
  EXPECT_NE(failed.find("trainer wurde mit dem Fehler 4"), std::string::npos) << failed;
  const std::string missing = readFile(dir_ + "/missing.txt");
  EXPECT_NE(missing.find("clockset"), std::string::npos) << missing;
  // After OK the menu is back, with nothing in front of it.
  EXPECT_EQ(readFile(dir_ + "/end.txt").find("Fehler"), std::string::npos);
}

TEST_F(MatheRun, AGraphicsProgramWithoutAWindowIsSaidSoAndCtrlCIsNoFault) {
  standIn("trainer", 1);
  // 130 is 128 + 2, the shell's code for an end by SIGINT. The script has no Enter for a box after
  // this program, only after the trainer's.
  standIn("computerguess100", 130);
  const std::string keys =
      "{Enter}{snap " + dir_ + "/nowindow.txt}{Enter}{Left}{Left}{Down}{Down}{Down}{Enter}{Esc}";
  const auto r = run(keys);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(readFile(dir_ + "/nowindow.txt").find("trainer konnte kein Fenster öffnen."),
            std::string::npos);
  EXPECT_EQ(started(), "trainer 201\ncomputerguess100 \n");
  EXPECT_EQ(readFile(dir_ + "/end.txt").find("Fehler"), std::string::npos);
}

TEST_F(MatheRun, TheTraceNamesWhatWasStarted) {
  standIn("trainer");
  const auto r = run("{Down}{Enter}{Esc}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The trace separates its fields with tabs; one Down from 201 gives 202.
  EXPECT_NE(readFile(dir_ + "/trace").find("start\ttrainer\t202"), std::string::npos);
}

}  // namespace
