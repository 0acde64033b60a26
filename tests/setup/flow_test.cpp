/*
 * Drives the installer with scripted keys and checks what it shows, writes and leaves behind. A
 * test writes SETUP.INF with script, passes keys to run, and then compares the screen snapshots,
 * the files below the folder that stands for C: and the values run took from the app. The
 * snapshots lie beside the drive folders, so they do not count as files on C:. Two tests start the
 * built setup program as a process instead, to check exit codes and standard output. The current
 * directory and the drive table belong to the whole process, so the tests must run one after
 * another within it.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/dos/dos.h"
#include "platform/video/snapshot.h"
#include "setup/setup_app.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// [FILES] stands last on purpose of use: a test can append a line to the text to install one more
// file, or cut from [FILES] to the end to install none. Its line reads disk number, file, label
// and folder; the empty folder puts MATHE.EXE straight into the target.
constexpr const char* kScript =
    "; Installation von Dr. Wobbel\n"
    "[SETUP]\n"
    "TITLE = \"Dr. Wobbel Mathe\"\n"
    "CAPTION = \"Installation\"\n"
    "Welcome = \"Willkommen bei Dr. Wobbel!\"\n"
    "DIR = \"Zielverzeichnis:\"\n"
    "DEFDIR = C:\\WOBBEL\n"
    "Disk = \"Bitte %s einlegen\"\n"
    "NEEDSPACE = 10\n"
    "SPACE = \"Zu wenig Platz auf dem Ziellaufwerk.\"\n"
    "EXIT = \"Installation beendet.\"\n"
    "ERROR = \"Installation fehlgeschlagen.\"\n"
    "[FILES]\n"
    "1:MATHE.EXE, Mathe,\n";

// An installation disk as A: and an empty hard disk as C:, the current directory on C:.
class SetupFlow : public ::testing::Test {
 protected:
  // The temporary directory is made canonical because tests compare c_ with fs::current_path(),
  // which returns a path with its links resolved. The old current directory is kept first, before
  // anything changes it.
  void SetUp() override {
    saved_ = fs::current_path();
    root_ = fs::canonical(testing_support::tempDir()).string();
    disk_ = root_ + "/disk";
    c_ = root_ + "/c";
    fs::create_directories(disk_);
    fs::create_directories(c_);
    writeFile(disk_ + "/MATHE.EXE", "program");
    pc::dos::useDrives("A=" + disk_ + ";C=" + c_);
    fs::current_path(c_);
  }
  // Both the tests and a completed installation change the current directory, so it is put back
  // for the test that follows.
  void TearDown() override { fs::current_path(saved_); }

  // Tests that leave this out run with no SETUP.INF on the disk, which is a case of its own.
  void script(const std::string& text) { writeFile(disk_ + "/SETUP.INF", text); }
  // The key-script item that snapshots the screen into name.
  std::string snap(const std::string& name) const { return "{snap " + root_ + "/" + name + "}"; }
  // Fetches what a snap item of the same name wrote. A later run that reuses the name can leave
  // the older snapshot in place if it ends before reaching its item.
  std::string snapped(const std::string& name) const { return readFile(root_ + "/" + name); }

  // Runs the installer with a key script; the exit code it ends with (0 when it returns).
  int run(const std::string& keys, const std::function<void(setup::SetupApp&)>& body = {}) {
    // The session is made before the app and outlives it, so the app has its screen and keys until
    // it is destroyed. The app is constructed inside the try block, which lets an exit during
    // construction be turned into a code as well.
    testing_support::HeadlessOptions o;
    o.keys = keys;
    o.name = "setup";
    testing_support::HeadlessSession session(o);
    try {
      setup::SetupApp app("A:\\SETUP.EXE");
      // A body takes the place of runInstallation; one that wants the installation has to call it
      // itself.
      if (body) {
        body(app);
      } else {
        app.runInstallation();
      }
      // Copied while the app still exists. When a ProgramExit is thrown these two lines are
      // skipped, and target_ and complete_ keep the values of an earlier run.
      target_ = app.targetDirectory;
      complete_ = app.installationComplete();
      return 0;
    } catch (const pc::ProgramExit& e) {
      return e.code;
    }
  }

  fs::path saved_;
  std::string root_, disk_, c_, target_;
  bool complete_ = false;
};

// Finds text within one row only, since the rows of a snapshot are separated by line breaks. A
// message that wraps in its box has to be looked for in pieces.
bool hasText(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

TEST_F(SetupFlow, EscapeInTheWelcomeDialogChangesNothing) {
  script(kScript);
  // The snapshot item comes before the Escape, so it catches the dialog while it is still open.
  ASSERT_EQ(run(snap("welcome.txt") + "{Esc}"), 0);
  std::string s = snapped("welcome.txt");
  for (const char* t :
       {"Dr. Wobbel Mathe", " Installation ", "Willkommen bei Dr. Wobbel!", "OK", "Abbruch"})
    EXPECT_TRUE(hasText(s, t)) << t << "\n" << s;
  EXPECT_FALSE(complete_);
  // The target folder must not be made before the user has agreed to it.
  EXPECT_TRUE(fs::is_empty(c_));
  EXPECT_EQ(fs::current_path().string(), c_);
}

TEST_F(SetupFlow, EscapeInTheDirectoryDialogChangesNothing) {
  script(kScript);
  // The first Enter accepts the welcome dialog, which brings up the directory dialog with DEFDIR
  // already filled in.
  ASSERT_EQ(run("{Enter}" + snap("dir.txt") + "{Esc}"), 0);
  EXPECT_TRUE(hasText(snapped("dir.txt"), "Zielverzeichnis:"));
  EXPECT_TRUE(hasText(snapped("dir.txt"), "C:\\WOBBEL"));
  EXPECT_TRUE(fs::is_empty(c_));
}

TEST_F(SetupFlow, RelativeTargetBecomesAFullPathAndTheCurrentDirectory) {
  script(kScript);
  fs::create_directories(c_ + "/Dos");
  // With C:\Dos as the current directory, the typed SPIELE has to become C:\Dos\SPIELE. Typing
  // replaces the suggested C:\WOBBEL rather than adding to it.
  fs::current_path(c_ + "/Dos");
  ASSERT_EQ(run("{Enter}SPIELE{Enter}" + snap("end.txt") + "{Enter}"), 0);
  EXPECT_EQ(target_, "C:\\Dos\\SPIELE");
  EXPECT_TRUE(complete_);
  EXPECT_EQ(readFile(c_ + "/Dos/SPIELE/MATHE.EXE"), "program");
  // After a complete installation the target is the current directory; tests that run setup again
  // have to change back first.
  EXPECT_EQ(fs::current_path().string(), c_ + "/Dos/SPIELE");
  std::string s = snapped("end.txt");
  EXPECT_TRUE(hasText(s, " Information ")) << s;
  EXPECT_TRUE(hasText(s, "Installation beendet.")) << s;
}

// A character DOS allows in no name is refused with a message naming it, and asked again; a
// colon once ran the making of the folders into endless recursion.
TEST_F(SetupFlow, ACharacterNoNameMayHoldIsNamedAndAskedAgain) {
  script(kScript);
  for (const char bad : {':', '*', '?', '"', '<', '>', '|'}) {
    SCOPED_TRACE(bad);
    // With the colon this gives C:\SPIELE:NEU, so the colon after the drive letter must pass while
    // the second one is refused.
    const std::string typed = std::string("C:\\SPIELE") + bad + "NEU";
    // The keys accept the welcome, enter the name, snapshot the refusal, close it, snapshot the
    // dialog that returns and leave with Escape. Without that Escape the dialog would still be
    // waiting for input.
    ASSERT_EQ(run("{Enter}" + typed + "{Enter}" + snap("bad.txt") + "{Enter}" + snap("again.txt") +
                  "{Esc}"),
              0);
    const std::string box = snapped("bad.txt");
    EXPECT_TRUE(hasText(box, " Fehler ")) << box;
    EXPECT_TRUE(hasText(box, std::string("Das Zeichen »") + bad + "«")) << box;
    EXPECT_TRUE(hasText(snapped("again.txt"), typed)) << snapped("again.txt");
    EXPECT_FALSE(complete_);
    // An empty C: also means that the next character starts from the same state.
    EXPECT_TRUE(fs::is_empty(c_));
  }
}

TEST_F(SetupFlow, AScriptFolderWithAColonFailsItsFileWithTheReason) {
  // The colon sits in a relative folder, in the parent of another folder, and in a full path after
  // a valid drive letter.
  for (const char* folder : {"TEIL:1", "TEIL:1\\UNTEN", "C:\\SPIELE:NEU"}) {
    SCOPED_TRACE(folder);
    // The added line lands in [FILES] behind the good one, so the first copy succeeds and the
    // second fails.
    script(std::string(kScript) + "1:MATHE.EXE, Mathe, " + folder + "\n");
    bool failed = false;
    ASSERT_EQ(run("{Enter}{Enter}" + snap("fail.txt") + "{Enter}" + snap("end.txt") + "{Enter}",
                  [&](setup::SetupApp& app) {
                    app.runInstallation();
                    // run keeps only the target and the completion flag, so the failure flag has
                    // to be read while the app is alive.
                    failed = app.installationFailedOnError();
                  }),
              0);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(hasText(snapped("fail.txt"), "Das Zeichen »:«")) << snapped("fail.txt");
    EXPECT_TRUE(hasText(snapped("end.txt"), "fehlgeschlagen")) << snapped("end.txt");
    // Looks at the host side: no folder with the colon in its name may have been made on the way
    // to the error.
    for (const auto& e : fs::recursive_directory_iterator(c_))
      EXPECT_EQ(e.path().string().find(':'), std::string::npos) << e.path();
    // Removes what the good first line installed, so that the next folder is tried on an empty C:
    // again.
    fs::remove_all(c_ + "/WOBBEL");
  }
}

// A drive folder so deep on the host that no file would fit in a host path below the target:
// said as such, not as too little space. One a little less deep still takes the files.
TEST_F(SetupFlow, AHostPathTooLongIsSaidAsSuch) {
  script(kScript);
  // Linux allows 4096 bytes for a path with its closing null. From 4080, adding /WOBBEL (7) and
  // /MATHE.EXE (10) gives 4097, which is too long; from 4030 the same names end at 4047 and fit.
  for (const std::size_t depth : {4080u, 4030u}) {
    SCOPED_TRACE(depth);
    std::string deep = root_ + "/" + std::to_string(depth);
    while (deep.size() < depth) {
      deep += '/';
      // Pieces of 200 stay below the usual limit of 255 bytes for one name. The + 1 makes sure at
      // least one T follows the slash, so the path does not end in a slash; the finished length is
      // depth or one more.
      deep.append(std::min<std::size_t>(200, depth - deep.size() + 1), 'T');
    }
    fs::create_directories(deep);
    pc::dos::useDrives("A=" + disk_ + ";C=" + deep);
    // At 4030 the first snapshot shows the final message, and the keys after its Enter are left
    // over. That is why again.txt is looked at for 4080 alone.
    ASSERT_EQ(run("{Enter}{Enter}" + snap("long.txt") + "{Enter}" + snap("again.txt") + "{Esc}"),
              0);
    const std::string box = snapped("long.txt");
    EXPECT_FALSE(hasText(box, "Zu wenig Platz")) << box;
    if (depth == 4080u) {
      EXPECT_TRUE(hasText(box, "zu lang.")) << box;
      EXPECT_TRUE(hasText(snapped("again.txt"), "Zielverzeichnis:"));
      EXPECT_FALSE(complete_);
    } else {
      EXPECT_TRUE(hasText(box, "Installation beendet.")) << box;
      EXPECT_TRUE(complete_);
    }
    // The completed run leaves the process inside the deep target, so the next round would
    // otherwise start from there.
    fs::current_path(c_);
  }
}

// The space setup may count on is what an ordinary user may fill: blocks the file system
// keeps back for root are not free for the programs.
TEST_F(SetupFlow, FreeSpaceLeavesOutTheBlocksKeptForRoot) {
  struct statvfs v {};
  ASSERT_EQ(::statvfs(c_.c_str(), &v), 0);
  // f_bfree counts all free blocks, f_bavail those open to ordinary users. With 10 GB free and 1
  // GB of it reserved, a right answer is near 9 GB, the bound below is 9.5 GB, and an answer that
  // counted the reserve would be near 10 GB and fail.
  const std::uint64_t kept = (v.f_bfree - v.f_bavail) * v.f_frsize;
  // A small reserve leaves no room to tell the two counts apart while other programs write to the
  // same file system.
  if (kept < (64u << 20)) GTEST_SKIP() << "the file system here keeps next to nothing back";
  const auto free = pc::dos::freeSpace("C:\\");
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  // Other tests write at the same time: half the reserve is far more than they change.
  EXPECT_LT(*free, v.f_bfree * v.f_frsize - kept / 2);
}

TEST_F(SetupFlow, TooLittleSpaceShowsTheSpaceTextAndAsksAgain) {
  std::string text = kScript;
  // 14 is the length of the text searched for. The need is in kilobytes, so the new value asks for
  // just under 2 TiB; the test relies on the host having less than that free.
  text.replace(text.find("NEEDSPACE = 10"), 14, "NEEDSPACE = 2147483647");
  script(text);
  ASSERT_EQ(run("{Enter}X{Enter}" + snap("space.txt") + "{Enter}" + snap("again.txt") + "{Esc}"),
            0);
  std::string s = snapped("space.txt");
  // The message wraps in its box, so it is looked for as two pieces.
  for (const char* t : {" Fehler ", "Zu wenig Platz auf dem", "Ziellaufwerk.", "Abbruch"})
    EXPECT_TRUE(hasText(s, t)) << t << "\n" << s;
  std::string again = snapped("again.txt");
  EXPECT_TRUE(hasText(again, "Zielverzeichnis:")) << again;
  // The typed X comes back as C:\X: the name is made a full path before the space is checked, and
  // the dialog offers that full path again.
  EXPECT_TRUE(hasText(again, "C:\\X")) << again;
  EXPECT_FALSE(complete_);
  EXPECT_TRUE(fs::is_empty(c_));
}

TEST_F(SetupFlow, MissingNeedSpaceNeverFails) {
  std::string text = kScript;
  // 15 characters take the line break along, so that no empty line stays behind.
  text.erase(text.find("NEEDSPACE = 10\n"), 15);
  script(text);
  ASSERT_EQ(run("{Enter}{Enter}{Enter}"), 0);
  EXPECT_TRUE(complete_);
  EXPECT_EQ(target_, "C:\\WOBBEL");
  // Not even a drive that cannot be asked fails a need of 0.
  ASSERT_EQ(run("",
                [](setup::SetupApp& app) {
                  // No Q: is set up, so its free space is unknown. The run has no keys, because a
                  // need of 0 must pass without a message box.
                  app.targetDirectory = "Q:\\X";
                  EXPECT_TRUE(app.checkFreeSpace(0));
                }),
            0);
  ASSERT_EQ(run(snap("q.txt") + "{Enter}",
                [](setup::SetupApp& app) {
                  app.targetDirectory = "Q:\\X";
                  // A need of 1 with unknown space fails, and shows a box that the Enter closes.
                  EXPECT_FALSE(app.checkFreeSpace(1));
                }),
            0);
  EXPECT_TRUE(hasText(snapped("q.txt"), " Fehler "));
}

TEST(FreeSpace, CountsKilobytesIn64Bits) {
  struct Case {
    std::optional<std::uint64_t> freeBytes;
    std::int32_t need;
    bool enough;
  };
  // The need is in kilobytes and the free space is rounded down to them: 1023 bytes count as 0 and
  // fail a need of 1, 1024 count as 1 and pass. 2 to the 41st bytes are 2 to the 31st kilobytes,
  // one more than a signed 32-bit number holds. Unknown space fails any need above 0.
  const Case cases[] = {
      {5'000'000'000'000ull, 2147483647, true},  // terabytes free
      {std::uint64_t{1} << 41, 1, true},         // a 32-bit count of kilobytes would be negative
      {std::nullopt, 1, false},
      {1023, 1, false},
      {1024, 1, true},
      {0, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(setup::enoughSpace(c.freeBytes, c.need), c.enough)
        << c.freeBytes.value_or(0) << " " << c.need;
}

TEST_F(SetupFlow, MissingScriptEndsWithExitCodeOne) {
  // No script was written, so setup shows its error and ends by a ProgramExit, whose code run
  // hands back.
  ASSERT_EQ(run(snap("missing.txt") + "{Enter}"), 1);
  std::string s = snapped("missing.txt");
  for (const char* t : {" Fehler ", "Datei SETUP.INF nicht", "Setup wird beendet.", "Abbruch"})
    EXPECT_TRUE(hasText(s, t)) << t << "\n" << s;
}

TEST_F(SetupFlow, EmptyCaptionAndTitleLeaveEmptyTitles) {
  // An empty script is not a missing one: setup starts, with no title and no caption.
  script("");
  ASSERT_EQ(run(snap("empty.txt") + "{Esc}"), 0);
  std::string s = snapped("empty.txt");
  // Without a title the first of the rows is 80 blanks; the unbroken top edge below shows that no
  // caption was set into the frame either.
  EXPECT_EQ(s.substr(0, s.find('\n')), std::string(80, ' '));
  EXPECT_TRUE(hasText(s, "╔══════════════════════════════════════════════════╗")) << s;
}

TEST_F(SetupFlow, ProgressWindowShowsItsTextAtOnce) {
  script(kScript);
  ASSERT_EQ(run("",
                [](setup::SetupApp& app) {
                  // The window is made here because runInstallation, which is not called, is not
                  // there to do it. The app owns it.
                  app.progressWindow = std::make_unique<pc::tui::ProgressWindow>(
                      48, 6, "Installation", pc::tui::Rect{2, 2, 46, 4});
                  app.showProgress("Kopiere %S", "Mathe");
                  // Read straight from the screen, since showProgress waits for no key and a
                  // snapshot item would not be reached.
                  std::string s = pc::textPageUtf8(pc::host().screen().text);
                  EXPECT_TRUE(hasText(s, "Kopiere Mathe")) << s;
                  app.showProgress("Fertig");
                  s = pc::textPageUtf8(pc::host().screen().text);
                  EXPECT_TRUE(hasText(s, "Fertig"));
                  EXPECT_FALSE(hasText(s, "Kopiere"));
                }),
            0);
  // Both %S and %s are filled in, while a percent sign without the letter stays as it is.
  EXPECT_EQ(setup::fillIn("Kopiere %s.", "A"), "Kopiere A.");
  EXPECT_EQ(setup::fillIn("100%", "A"), "100%");
}

TEST_F(SetupFlow, DiskRequestFillsInTheLabelAndEditsTheSource) {
  script(kScript);
  int result = 0;
  std::string source;
  ASSERT_EQ(run(snap("disk.txt") + "B:\\{Enter}",
                [&](setup::SetupApp& app) {
                  result = app.requestDisk("Diskette 2");
                  source = app.sourceDirectory;
                }),
            0);
  EXPECT_EQ(result, pc::tui::cmOK);
  EXPECT_EQ(source, "B:\\");
  std::string s = snapped("disk.txt");
  EXPECT_TRUE(hasText(s, "Bitte Diskette 2 einlegen")) << s;
  EXPECT_TRUE(hasText(s, "A:\\")) << s;
}

// As a user runs it: setup from its disk, the path of the programs on standard output.
TEST_F(SetupFlow, ProgramPrintsTheTargetAfterACompleteInstallation) {
  script(kScript);
  fs::copy_file(testing_support::builtProgram("setup/setup"), disk_ + "/setup");
  fs::permissions(disk_ + "/setup", fs::perms::owner_all);
  // The process inherits C: as its current directory from the fixture, so the typed SPIELE means
  // C:\SPIELE and the relative snapshot name means a file in the root of C:.
  std::map<std::string, std::string> env = {{"PC_VIDEO", "headless"},
                                            {"PC_DRIVES", "A=" + disk_ + ";C=" + c_},
                                            {"PC_KEYS", "{Enter}SPIELE{Enter}{Enter}"},
                                            {"PC_SNAPSHOT", "end.txt"}};
  auto r = testing_support::runProcess(disk_ + "/setup", {}, env, 20000);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Standard output holds the host path and nothing else, so that a calling program can read it.
  EXPECT_EQ(r.out, c_ + "/SPIELE\n");
  EXPECT_EQ(readFile(c_ + "/SPIELE/MATHE.EXE"), "program");
  // The snapshot goes where the run started, not into the directory setup changed to.
  EXPECT_TRUE(hasText(readFile(c_ + "/end.txt"), "Dr. Wobbel Mathe"));
  EXPECT_FALSE(fs::exists(c_ + "/SPIELE/end.txt"));
  env.erase("PC_SNAPSHOT");

  // A colon in place of the equals sign makes the setting invalid, which has its own exit code 2;
  // a script that cannot be read gives 1.
  env["PC_DRIVES"] = "C:" + c_;
  r = testing_support::runProcess(disk_ + "/setup", {}, env, 20000);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Ungültige Einstellung PC_DRIVES"), std::string::npos) << r.err;

  // On no drive, setup cannot read its script, and says what is missing.
  env["PC_DRIVES"] = "C=" + c_;
  env["PC_KEYS"] = "{Enter}";
  r = testing_support::runProcess(disk_ + "/setup", {}, env, 20000);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("PC_DRIVES"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  env["PC_DRIVES"] = "A=" + disk_ + ";C=" + c_;

  // PC_KEYS still holds one Enter, which closes the message about the missing script.
  fs::remove(disk_ + "/SETUP.INF");
  r = testing_support::runProcess(disk_ + "/setup", {}, env, 20000);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "");
}

// Only a directory that is there is named as the place of the programs.
TEST_F(SetupFlow, ProgramPrintsOnlyATargetThatExists) {
  fs::copy_file(testing_support::builtProgram("setup/setup"), disk_ + "/setup");
  fs::permissions(disk_ + "/setup", fs::perms::owner_all);
  std::string withoutFiles = kScript;
  // [FILES] is the last section, so erasing from there to the end leaves a valid script that
  // copies nothing.
  withoutFiles.erase(withoutFiles.find("[FILES]"));
  struct Case {
    const char* what;
    std::string script;
    bool targetIsAFile;
    const char* printed;  // below c_
  };
  // All three runs end with code 0. In the last two no target directory exists afterwards, because
  // nothing was copied or because SPIELE is a plain file, so nothing is printed.
  const Case cases[] = {
      {"files installed", kScript, false, "/SPIELE\n"},
      {"nothing to install", withoutFiles, false, ""},
      {"the target is a file", withoutFiles, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script(c.script);
    if (c.targetIsAFile) writeFile(c_ + "/SPIELE", "x");
    const auto r = testing_support::runProcess(disk_ + "/setup", {},
                                               {{"PC_VIDEO", "headless"},
                                                {"PC_DRIVES", "A=" + disk_ + ";C=" + c_},
                                                {"PC_KEYS", "{Enter}SPIELE{Enter}{Enter}"}},
                                               20000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, *c.printed ? c_ + c.printed : "");
    // Works for the folder as well as for the plain file, and clears the name for the next case.
    fs::remove_all(c_ + "/SPIELE");
  }
}

// A target that does not fit in a path with its backslash is refused before anything is
// written, whether typed in full or relative to a deep current directory.
TEST_F(SetupFlow, ATargetTooLongForItsFilesIsRefused) {
  struct Case {
    std::size_t depth;  // length of the current directory's name below C:\ (0: C:\ itself)
    std::string typed;
    bool refused;
  };
  // The limit is 79 characters for the folder with its closing backslash: 3 + 70 + 1 + 4 + 1 is 79
  // and passes, 71 makes 80 and is refused. Typed in full, 3 + 75 + 1 passes and 76 does not. The
  // files' own names are not counted, as MATHE.EXE is still written below a folder of 79.
  const Case cases[] = {
      {70, "ZIEL", false},  // C:\T...T\ZIEL\ is 79 characters
      {71, "ZIEL", true},
      {71, "ZIEL\\", true},
      {112, "ZIEL", true},
      {0, "C:\\" + std::string(75, 'L'), false},
      {0, "C:\\" + std::string(76, 'L'), true},
  };
  script(kScript);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + " in a directory of " + std::to_string(c.depth));
    const std::string cwd = c.depth ? c_ + "/" + std::string(c.depth, 'T') : c_;
    fs::create_directories(cwd);
    fs::current_path(cwd);
    ASSERT_EQ(run("{Enter}" + c.typed + "{Enter}" + snap("after.txt") + "{Enter}" +
                  snap("again.txt") + "{Esc}"),
              0);
    // An accepted run ends inside its target, which is removed at the end of the round.
    fs::current_path(c_);
    std::vector<std::string> written;
    // Directories are left out because the deep current directory was made by the test itself.
    for (const auto& e : fs::recursive_directory_iterator(c_))
      if (!e.is_directory()) written.push_back(e.path().string());
    if (c.refused) {
      const std::string box = snapped("after.txt"), again = snapped("again.txt");
      EXPECT_TRUE(hasText(box, " Fehler ")) << box;
      EXPECT_TRUE(hasText(box, "Das Zielverzeichnis ist zu lang.")) << box;
      EXPECT_TRUE(hasText(again, "Zielverzeichnis:")) << again;
      // The test asks for no more than the end of a long entry, at most 30 characters, to be
      // visible in the dialog.
      EXPECT_TRUE(hasText(
          again, c.typed.substr(c.typed.size() - std::min<std::size_t>(c.typed.size(), 30))))
          << "the text as typed\n"
          << again;
      EXPECT_FALSE(complete_);
      EXPECT_TRUE(written.empty()) << written.front();
    } else {
      // If the target lies on no drive, the dash makes the reads below fail the test instead of
      // ending it with an exception.
      const std::string dir = pc::dos::hostPath(target_).value_or("-");
      EXPECT_TRUE(complete_);
      EXPECT_EQ(readFile(dir + "/MATHE.EXE"), "program");
      EXPECT_EQ(readFile(dir + "/SETUP.LOG"), "A:\\MATHE.EXE -> " + target_ + "\\MATHE.EXE\n");
      // The program and the log, and no temporary file.
      EXPECT_EQ(written.size(), 2u);
    }
    for (const auto& e : fs::directory_iterator(c_)) fs::remove_all(e.path());
  }
}

// A small file system mounted below the drive's folder: a target on it has its free space.
class SmallFileSystem : public SetupFlow {
 protected:
  void SetUp() override {
    SetupFlow::SetUp();
    small_ = c_ + "/KLEIN";
    fs::create_directories(small_);
    // Skipping in SetUp leaves out the test body, but TearDown still runs; mounted_ tells it
    // whether there is anything to unmount.
    if (::mount("tmpfs", small_.c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a 1 MB tmpfs here (needs root or CAP_SYS_ADMIN): "
                   << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    // Must come before the folder is cleaned away. MNT_DETACH takes the mount out of the tree even
    // if something still has it in use.
    if (mounted_) ::umount2(small_.c_str(), MNT_DETACH);
    SetupFlow::TearDown();
  }
  std::string small_;
  bool mounted_ = false;
};

TEST_F(SmallFileSystem, TheSpaceCheckAsksTheTargetsFileSystem) {
  struct Case {
    const char* target;
    std::int32_t needKb;
    bool enough;
  };
  // The small file system holds 1024 KB, so 2048 fails and 512 passes. For a folder not made yet,
  // the nearest existing one above it decides: KLEIN for TIEF, the root of C: for GROSS.
  const Case cases[] = {
      {"C:\\KLEIN", 2048, false},
      {"C:\\KLEIN\\NEU\\TIEF", 2048, false},  // not made yet: on the small one all the same
      {"C:\\KLEIN", 512, true},
      {"C:\\GROSS", 2048, true},
      {"C:\\", 2048, true},
  };
  script(kScript);
  for (const auto& c : cases) {
    // Starts as the wrong answer, so a body that did not run cannot pass. The keys are used where
    // a box appears and left over otherwise.
    bool enough = !c.enough;
    ASSERT_EQ(run(snap("space.txt") + "{Enter}",
                  [&](setup::SetupApp& app) {
                    app.targetDirectory = c.target;
                    enough = app.checkFreeSpace(c.needKb);
                  }),
              0);
    EXPECT_EQ(enough, c.enough) << c.target << " " << c.needKb;
  }
}

}  // namespace
