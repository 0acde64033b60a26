// Copying and unpacking the FILES of a script.
#include "setup/install_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "platform/codec/implode.h"
#include "tests/setup/install/file_calls.h"
#include "tests/setup/install/installer_fixture.h"

namespace fs = std::filesystem;
using testing_support::readFile;

namespace {

// The host file whose next close fails, as when the data never reach the disk; empty for
// none. A plain array: close runs before and after every object's lifetime.
char gFailCloseOf[4096];

}  // namespace

// Every close of this test program passes here; the armed file's is closed and reported
// failed.
extern "C" int close(int fd) {
  // RTLD_NEXT finds the definition of close that follows this one in the search order; calling
  // close by name here would only call this function again. The static keeps the lookup to the
  // first call.
  static const auto realClose = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
  bool fail = false;
  if (gFailCloseOf[0] != '\0') {
    char proc[64], target[sizeof gFailCloseOf];
    // The link under /proc/self/fd gives the path a descriptor is open on. It has to be read
    // before the real close, because the entry goes away with the descriptor.
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // readlink writes no terminating zero, so only n bounds the text. On failure n is -1, and the
    // close counts as an ordinary one.
    const ssize_t n = readlink(proc, target, sizeof target - 1);
    fail = n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == gFailCloseOf;
  }
  // The descriptor is really closed even when a failure will be reported, so none is left open.
  const int result = realClose(fd);
  if (!fail) return result;
  // Disarming makes the failure happen once and also leaves a trace: an empty name tells the test
  // that the armed file was reached. errno is set last, since the real close may have changed it.
  gFailCloseOf[0] = '\0';
  errno = EIO;
  return -1;
}

namespace {

// Ends with the [FILES] heading so that a test can append its lines directly. The number before
// the colon of such a line picks the entry in [DISKS], whose name fills the %s: disk 2 asks "Bitte
// Diskette 2 einlegen."
const std::string kHead =
    "[SETUP]\n"
    "CAPTION = Installation\n"
    "Disk = \"Bitte %s einlegen.\"\n"
    "[DISKS]\n"
    "1 = DISK1, Diskette 1\n"
    "2 = DISK2, Diskette 2\n"
    "[FILES]\n";

// Packs in memory, so the packed inputs are made from the same plain text that the tests compare
// with afterwards.
std::string imploded(const std::string& plain) {
  std::vector<std::uint8_t> out;
  pc::codec::implodeBuffer(
      std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
      pc::codec::LiteralMode::binary, 4096, out);
  return std::string(out.begin(), out.end());
}

// The fixed seed gives the same bytes on every call, so a failure can be repeated. Such bytes
// hardly compress, which keeps the packed form about as long as the plain one.
std::string noise(std::size_t n) {
  std::mt19937 gen(9);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class InstallFiles : public InstallerFixture {
 protected:
  // Runs installFiles; the installFailed flag it leaves.
  int install(const std::string& files, const std::string& keys = "") {
    // Neither 0 nor 1, so a run that ends before the callback cannot pass for a success or for an
    // expected failure.
    int failed = -1;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns int.
    EXPECT_EQ(run(kHead + files, keys,
                  [&](setup::SetupApp& app) {
                    setup::installFiles(app);
                    failed = app.installFailed;
                  }),
              0);
    return failed;
  }
  std::string log() const { return readFile(c_ + "/WOBBEL/SETUP.LOG"); }
};

TEST_F(InstallFiles, InstallsSortedByLineAndEachLineOnce) {
  onDisk("A.EXE", "a");
  onDisk("B.EXE", "b");
  onDisk("a.txt", "lower");
  // The script is out of order and names B.EXE twice. The log shows the order of installation: the
  // line for A.EXE, third in the script, comes first, disk 2 comes after disk 1, and the repeated
  // line leaves a single entry.
  ASSERT_EQ(install("2:B.EXE, Programm B\n1:a.txt\n1:A.EXE\n2:B.EXE, Programm B\n"), 0);
  EXPECT_EQ(log(),
            "A:\\A.EXE -> C:\\WOBBEL\\A.EXE\n"
            "A:\\a.txt -> C:\\WOBBEL\\a.txt\n"
            "A:\\B.EXE -> C:\\WOBBEL\\B.EXE\n");
  EXPECT_EQ(readFile(c_ + "/WOBBEL/B.EXE"), "b");
}

TEST_F(InstallFiles, SourceSubdirectoryIsDroppedAndTargetSubdirectoriesFollowTheirForm) {
  onDisk("DATEN/KARTE.DAT", "karte");
  onDisk("A.EXE", "a");
  onDisk("B.EXE", "b");
  // The third field has three forms. KARTEN\NORD goes below the installation directory, D:\EXTRA
  // replaces it entirely, and \OBEN starts at the root of the installation drive. The second field
  // may stay blank, but its comma is needed to reach the third.
  ASSERT_EQ(install("1:DATEN\\KARTE.DAT, Karte, KARTEN\\NORD\n"
                    "1:A.EXE, , D:\\EXTRA\n"
                    "1:B.EXE, , \\OBEN\n"),
            0);
  EXPECT_EQ(readFile(c_ + "/WOBBEL/KARTEN/NORD/KARTE.DAT"), "karte");
  EXPECT_EQ(readFile(d_ + "/EXTRA/A.EXE"), "a");
  EXPECT_EQ(readFile(c_ + "/OBEN/B.EXE"), "b");
  EXPECT_TRUE(has(log(), "A:\\DATEN\\KARTE.DAT -> C:\\WOBBEL\\KARTEN\\NORD\\KARTE.DAT\n"));
}

TEST_F(InstallFiles, UnpacksThePackedFormAndLogsThePlainName) {
  // 75004 bytes in three stretches: a long run that packs well, noise that does not, and a closing
  // word that shows whether the tail was lost.
  const std::string plain = std::string(5000, 'x') + noise(70000) + "Ende";
  onDisk("PROG.EX$", imploded(plain));
  onDisk("LIESMICH$", imploded("Hallo"));
  // The script gives the plain names, though only PROG.EX$ and LIESMICH$ lie on the disk. The
  // installer has to derive the packed name itself, by the rule the PackedName test lists.
  ASSERT_EQ(install("1:PROG.EXE, Programm\n1:LIESMICH\n"), 0);
  EXPECT_EQ(readFile(c_ + "/WOBBEL/PROG.EXE"), plain);
  EXPECT_EQ(readFile(c_ + "/WOBBEL/LIESMICH"), "Hallo");
  EXPECT_TRUE(has(log(), "A:\\PROG.EXE -> C:\\WOBBEL\\PROG.EXE\n")) << log();
}

TEST_F(InstallFiles, AsksForTheDiskUntilTheFileIsThere) {
  onDisk("A.EXE", "a");
  onDisk("ZWEI/B.EXE", "b");
  // The first answer keeps the wrong directory, the second names the right one.
  ASSERT_EQ(install("1:A.EXE\n2:B.EXE\n", "{Enter}" + snap("disk.txt") +
                                              "{End}{Backspace}{Backspace}{Backspace}"
                                              "A:\\ZWEI\\{Enter}"),
            0);
  const std::string s = snapped("disk.txt");
  EXPECT_TRUE(has(s, "Bitte Diskette 2 einlegen.")) << s;
  EXPECT_TRUE(has(s, " Installation ")) << s;
  EXPECT_EQ(readFile(c_ + "/WOBBEL/B.EXE"), "b");
  EXPECT_TRUE(has(log(), "A:\\ZWEI\\B.EXE -> C:\\WOBBEL\\B.EXE\n")) << log();
}

TEST_F(InstallFiles, CancelledDiskRequestFailsWithoutAMessage) {
  onDisk("A.EXE", "a");
  // No key is supplied for a message box, only the {Esc} for the request for disk 2. A.EXE is
  // already installed by then and stays, while disk 3 is never reached.
  ASSERT_EQ(install("1:A.EXE\n2:B.EXE\n3:C.EXE\n", "{Esc}"), 1);
  EXPECT_EQ(readFile(c_ + "/WOBBEL/A.EXE"), "a");
  EXPECT_FALSE(fs::exists(c_ + "/WOBBEL/B.EXE"));
  EXPECT_FALSE(has(log(), "C.EXE"));
}

TEST_F(InstallFiles, DamagedPackedFileFailsWithTheMessage) {
  std::string packed = imploded(noise(20000));
  // Half of the packed stream is missing, so the unpacker runs out of input before the data are
  // complete.
  packed.resize(packed.size() / 2);
  onDisk("DATEN/KAPUTT.DA$", packed);
  // DATEN\KAPUTT.DAT sorts before Z.EXE, so the absence of Z.EXE from the log shows that the first
  // failure ends the installation. The box names the file without its source directory.
  ASSERT_EQ(install("1:DATEN\\KAPUTT.DAT\n1:Z.EXE\n", snap("fail.txt") + "{Enter}"), 1);
  const std::string s = snapped("fail.txt");
  EXPECT_TRUE(has(s, " Fehler ")) << s;
  EXPECT_TRUE(has(s, "Datei KAPUTT.DAT konnte nicht")) << s;
  EXPECT_TRUE(has(log(), "KAPUTT.DAT")) << "a failed file is logged too";
  EXPECT_FALSE(has(log(), "Z.EXE"));
}

TEST_F(InstallFiles, FullDiskFailsTheFilePlainAndPacked) {
  // Twice the limit set below, so both forms fail while the target is being written. The sources
  // are put on the disk before the limit applies.
  const std::string big = noise(200000);
  onDisk("PLAIN.DAT", big);
  onDisk("PACKED.DA$", imploded(big));
  for (const char* name : {"PLAIN.DAT", "PACKED.DAT"}) {
    SCOPED_TRACE(name);
    // Files may grow to 100000 bytes; a longer write fails as on a full disk.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the installer can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise that one again up to the
    // hard limit, but could not restore a lowered hard limit.
    small.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &small);
    const int failed = install(std::string("1:") + name + "\n", snap("full.txt") + "{Enter}");
    // Restored before the checks, since the limit holds for the whole process. A failed check
    // inside install does not return from this test, so it does not skip these two lines.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(has(snapped("full.txt"), std::string("Datei ") + name + " konnte nicht"))
        << snapped("full.txt");
    EXPECT_TRUE(has(snapped("full.txt"), "kein Platz auf dem Laufwerk")) << snapped("full.txt");
    EXPECT_FALSE(fs::exists(c_ + "/WOBBEL/" + name)) << "no partial file under its name";
    EXPECT_EQ(fs::directory_iterator(c_ + "/WOBBEL")->path().filename(), "SETUP.LOG")
        << "nor under another";
  }
}

TEST_F(InstallFiles, ProgramsBecomeExecutableAndTheRestStaysPlain) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the E of
  // ELF is one.
  onDisk("PROG",
         "\x7f"
         "ELF and more");
  onDisk("RUN.SH", "#!/bin/sh\necho\n");
  onDisk("TEXT.TXT", "Text");
  // The source is made read-only so that the last check can tell whether the installed copy may be
  // written by its owner.
  fs::permissions(disk_ + "/TEXT.TXT", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(install("1:PROG\n1:RUN.SH\n1:TEXT.TXT\n"), 0);
  auto mode = [&](const char* n) { return fs::status(c_ + "/WOBBEL/" + n).permissions(); };
  // PROG has no extension, so nothing but its first bytes can mark it as a program.
  EXPECT_NE(mode("PROG") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(mode("RUN.SH") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(mode("TEXT.TXT") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(mode("TEXT.TXT") & fs::perms::owner_write, fs::perms::none) << "read-only cleared";
}

// Installing into the directory the files come from must not empty them.
TEST_F(InstallFiles, AFileInstalledOntoItselfKeepsItsContent) {
  onDisk("A.EXE", "a");
  int failed = -1;
  const auto installHere = [&](setup::SetupApp& app) {
    setup::installFiles(app);
    failed = app.installFailed;
  };
  ASSERT_EQ(run(kHead + "1:A.EXE\n", "", installHere, "A:\\"), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(readFile(disk_ + "/A.EXE"), "a");
  EXPECT_EQ(readFile(disk_ + "/SETUP.LOG"), "A:\\A.EXE -> A:\\A.EXE\n");
}

TEST(PackedName, ReplacesOrAppendsTheLastCharacter) {
  // A three-letter extension gives up its last character for the $, while a shorter or missing one
  // has the $ appended. In A:\D.IR\DATA the dot belongs to the directory, so DATA counts as having
  // no extension.
  const std::pair<const char*, const char*> cases[] = {
      {"PROG.EXE", "PROG.EX$"},
      {"READ.ME", "READ.ME$"},
      {"DATA", "DATA$"},
      {"A:\\DATEN\\KARTE.DAT", "A:\\DATEN\\KARTE.DA$"},
      {"A:\\D.IR\\DATA", "A:\\D.IR\\DATA$"},
      {"X.C", "X.C$"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(setup::packedName(in), out) << in;
}

TEST_F(InstallerFixture, JoinDirectoryFollowsTheFormOfTheDirectory) {
  std::filesystem::create_directories(c_ + "/Dos");
  std::filesystem::current_path(c_ + "/Dos");
  const std::string deep = "C:\\" + std::string(74, 'T');  // 77 characters
  // Each result ends in exactly one backslash, whether or not the inputs had one. A directory with
  // a drive replaces the base, and one with a leading backslash keeps only the drive of the base.
  // The last three results have 78, 79 and 84 characters.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"C:\\WOBBEL", "", "C:\\WOBBEL\\"},
      {"C:\\WOBBEL", "DATEN", "C:\\WOBBEL\\DATEN\\"},
      {"C:\\WOBBEL\\", "DATEN\\", "C:\\WOBBEL\\DATEN\\"},
      {"C:\\WOBBEL", "D:\\EXTRA", "D:\\EXTRA\\"},
      {"D:\\WOBBEL", "\\OBEN", "D:\\OBEN\\"},
      {"", "A:\\", "A:\\"},
      {"", "DISK", "C:\\Dos\\DISK\\"},
      {"", "", "C:\\Dos\\"},
      // Longer than a path may be typed, but never cut: the backslash and names stay.
      {deep, "", deep + "\\"},
      {deep + "X", "", deep + "X\\"},
      {deep, "DATEN", deep + "\\DATEN\\"},
  };
  for (const auto& [base, dir, out] : cases)
    EXPECT_EQ(setup::joinDirectory(base, dir), out) << base << " + " << dir;
}

TEST_F(InstallerFixture, EnsureDirectoryCreatesEveryMissingParent) {
  setup::ensureDirectory("C:\\EINS\\ZWEI\\DREI\\");
  EXPECT_TRUE(fs::is_directory(c_ + "/EINS/ZWEI/DREI"));
  // The host folder is spelled Gross and the path says GROSS. On a host that distinguishes case,
  // creating the path as written would make a second folder beside the first.
  fs::create_directories(c_ + "/Gross");
  setup::ensureDirectory("C:\\GROSS\\klein\\");
  EXPECT_TRUE(fs::is_directory(c_ + "/Gross/klein")) << "existing names are found in any case";
  setup::ensureDirectory("Q:\\NIRGENDS\\");  // no such drive: nothing happens
}

// Should the installer wait on a pipe, its other end is opened after a while, so that the
// wait ends and shows as a wrong result rather than a hanging test.
class PipeRescue {
 public:
  // The path is captured by value, since the thread goes on using it after the constructor has
  // returned.
  explicit PipeRescue(std::string pipe)
      : thread_([this, pipe] {
          std::unique_lock lock(mutex_);
          // The predicate is tested under the lock before waiting, so a finish signalled before
          // the thread gets here is not missed. wait_for returns its value: true means the test
          // ended in time and the pipe is left alone.
          if (done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) return;
          // O_NONBLOCK keeps the rescue itself from hanging: without a reader the open fails at
          // once. If the installer is waiting in its own open, this one succeeds and releases it,
          // and the close then gives it end of file.
          const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }) {}
  ~PipeRescue() {
    {
      // The lock must be released before the join, because the thread needs the mutex to leave its
      // wait. The join itself is required, as destroying a joinable thread ends the program.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Declared last because members are initialized in this order, and the thread uses the three
  // above as soon as it starts.
  std::thread thread_;
};

TEST_F(InstallFiles, ASourceThatIsNoPlainFileFailsItsFile) {
  onDisk("A.EXE", "a");
  onDisk("Z.EXE", "z");
  struct Case {
    const char* what;
    const char* entry;  // as it lies on the disk
    // Returns 0 on success and otherwise leaves the reason in errno, like the system calls it
    // wraps.
    std::function<int(const std::string&)> make;
  };
  // PIPE$ is the packed name of PIPE, so that case takes the path of the unpacker. The device is
  // /dev/null, which reads as an empty file without any error, so only a look at the file type can
  // tell it from a good source.
  const Case cases[] = {
      {"named pipe", "PIPE", [](const std::string& p) { return mkfifo(p.c_str(), 0644); }},
      {"packed named pipe", "PIPE$", [](const std::string& p) { return mkfifo(p.c_str(), 0644); }},
      {"directory", "PIPE", [](const std::string& p) { return mkdir(p.c_str(), 0755); }},
      {"device", "PIPE", [](const std::string& p) { return symlink("/dev/null", p.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string entry = disk_ + "/" + c.entry;
    ASSERT_EQ(c.make(entry), 0) << std::strerror(errno);
    int failed = -1;
    {
      // The inner block ends the rescue, and joins its thread, before the results are checked and
      // the entry is removed.
      PipeRescue rescue(entry);
      // PIPE sorts between the other two: A.EXE must be installed before the failure and Z.EXE
      // must not follow it.
      failed = install("1:A.EXE\n1:PIPE\n1:Z.EXE\n", snap("fail.txt") + "{Enter}");
    }
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(has(snapped("fail.txt"), "Datei PIPE konnte nicht installiert"))
        << snapped("fail.txt");
    EXPECT_EQ(readFile(c_ + "/WOBBEL/A.EXE"), "a");
    EXPECT_FALSE(fs::exists(c_ + "/WOBBEL/PIPE"));
    EXPECT_FALSE(fs::exists(c_ + "/WOBBEL/Z.EXE"));
    fs::remove(entry);
    fs::remove_all(c_ + "/WOBBEL");
  }
}

TEST_F(InstallFiles, TheLogNamesEveryFileWhereverItWent) {
  onDisk("A.EXE", "a");
  onDisk("B.EXE", "b");
  onDisk("C.EXE", "c");
  struct Case {
    const char* files;
    const char* log;
  };
  // In the second and third case no file goes to the installation directory, yet the log is still
  // expected there.
  const Case cases[] = {
      {"1:A.EXE, , D:\\EXTRA\n1:B.EXE, , \\OBEN\n1:C.EXE\n",
       "A:\\A.EXE -> D:\\EXTRA\\A.EXE\n"
       "A:\\B.EXE -> C:\\OBEN\\B.EXE\n"
       "A:\\C.EXE -> C:\\WOBBEL\\C.EXE\n"},
      {"1:A.EXE, , D:\\EXTRA\n", "A:\\A.EXE -> D:\\EXTRA\\A.EXE\n"},
      {"1:B.EXE, , \\OBEN\n1:C.EXE, , \\OBEN\\TIEF\n",
       "A:\\B.EXE -> C:\\OBEN\\B.EXE\n"
       "A:\\C.EXE -> C:\\OBEN\\TIEF\\C.EXE\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(install(c.files), 0) << c.files;
    EXPECT_EQ(log(), c.log) << c.files;
    // The log is compared as a whole, so each round starts without the folders and the log of the
    // one before.
    for (const char* dir : {"/WOBBEL", "/OBEN"}) fs::remove_all(c_ + dir);
    fs::remove_all(d_ + "/EXTRA");
  }
}

// The close of a written file is the last write: when it fails, the data may not be there.
TEST_F(InstallFiles, AFailedCloseFailsTheFileAndTheInstallation) {
  onDisk("A.EXE", "a");
  onDisk("B.EX$", imploded("b"));
  onDisk("C.EXE", "c");
  // This script goes through the whole installation rather than installFiles alone, so that the
  // [INI] section comes into play. Its line would create C:\WOBBEL.INI if the configuration step
  // ran after the failure.
  const std::string script =
      "[SETUP]\nERROR = Abgebrochen.\n[FILES]\n1:A.EXE\n1:B.EXE\n1:C.EXE\n"
      "[INI]\nC:\\WOBBEL.INI, Installation, Verzeichnis, {DIR}\n";
  struct Case {
    const char* target;  // the file whose close fails: plain, packed
    bool afterAnother;
  };
  // A.EXE is the first file, so nothing is installed before it fails. B.EXE comes from a packed
  // source and fails after A.EXE is in place, which must survive.
  const Case cases[] = {{"A.EXE", false}, {"B.EXE", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The file is written under its temporary name.
    const std::string failing = c_ + "/WOBBEL/" + c.target + ".$$$";
    // The hook compares whole paths, so this has to be the host path of the temporary file, not
    // the DOS path.
    std::snprintf(gFailCloseOf, sizeof gFailCloseOf, "%s", failing.c_str());
    // Starts as true so that a callback that never gets this far fails the check below.
    bool complete = true;
    // Welcome and target as proposed; then the failure and the end.
    ASSERT_EQ(
        run(script, "{Enter}{Enter}" + snap("fail.txt") + "{Enter}" + snap("end.txt") + "{Enter}",
            [&](setup::SetupApp& app) {
              app.runInstallation();
              complete = app.installationComplete();
            }),
        0);
    EXPECT_EQ(gFailCloseOf[0], '\0') << "the file was never closed";
    // Cleared in any case, so that a name left armed cannot make a close in a later test fail.
    gFailCloseOf[0] = '\0';
    EXPECT_FALSE(complete);
    EXPECT_TRUE(has(snapped("fail.txt"), std::string("Datei ") + c.target + " konnte nicht"))
        << snapped("fail.txt");
    EXPECT_TRUE(has(snapped("end.txt"), "fehlgeschlagen")) << snapped("end.txt");
    EXPECT_FALSE(has(snapped("end.txt"), "Abgebrochen.")) << snapped("end.txt");
    EXPECT_FALSE(fs::exists(c_ + "/WOBBEL/" + std::string(c.target))) << "nothing half written";
    EXPECT_FALSE(fs::exists(c_ + "/WOBBEL.INI")) << "no configuration change";
    if (c.afterAnother) {
      EXPECT_EQ(readFile(c_ + "/WOBBEL/A.EXE"), "a");
    }
    EXPECT_FALSE(fs::exists(c_ + "/WOBBEL/C.EXE"));
    fs::remove_all(c_ + "/WOBBEL");
  }
}

// A file is complete on the disk before it takes the old one's place, and the folder holds
// the new name before the next file begins.
TEST_F(InstallFiles, EachFileIsSyncedBeforeItReplacesTheOldOneAndTheFolderAfter) {
  onDisk("A.EXE", "a");
  onDisk("B.EX$", imploded("b"));
  // A.EXE replaces an existing file and B.EXE is new, so both situations go through the same
  // sequence of calls.
  testing_support::writeFile(c_ + "/WOBBEL/A.EXE", "alt");
  FileCalls calls;
  ASSERT_EQ(install("1:A.EXE\n1:B.EXE\n"), 0);
  const std::string dir = c_ + "/WOBBEL";
  for (const char* name : {"A", "B"}) {
    SCOPED_TRACE(name);
    const std::string target = dir + "/" + name + ".EXE", temp = target + ".$$$";
    const int synced = calls.indexOf("fsync " + temp);
    const int renamed = calls.indexOf("rename " + temp + " " + target);
    ASSERT_GE(synced, 0) << testing::PrintToString(calls.calls());
    ASSERT_GT(renamed, synced) << testing::PrintToString(calls.calls());
    const auto& all = calls.calls();
    // The search starts at the rename, so a sync of the folder before it does not count. The
    // assertions above make sure that renamed is a valid position.
    EXPECT_NE(std::find(all.begin() + renamed, all.end(), "fsync " + dir), all.end())
        << "the folder is synced after the rename\n"
        << testing::PrintToString(all);
  }
  EXPECT_EQ(readFile(dir + "/A.EXE"), "a");
  EXPECT_EQ(readFile(dir + "/B.EXE"), "b");
}

// Nothing outside the drives is written or read through a link, however the link is made.
TEST_F(InstallFiles, LinksNeverLeadOutOfTheDrives) {
  const std::string outside = root_ + "/outside";
  const std::string wobbel = c_ + "/WOBBEL";
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* files;
    bool fails;
    const char* reason;  // in the failure box
  };
  // A link in the place of the target file is itself replaced by the rename, so these cases
  // succeed without touching what it points to. A linked target folder or a linked source would
  // carry data across the border of the drives, so those cases must fail.
  const Case cases[] = {
      {"target a link to a file outside",
       [&] { fs::create_symlink(outside + "/secret", wobbel + "/A.EXE"); }, "1:A.EXE\n", false, ""},
      {"target a dangling link to outside",
       [&] { fs::create_symlink(outside + "/neu", wobbel + "/A.EXE"); }, "1:A.EXE\n", false, ""},
      {"target a link to a link to outside",
       [&] {
         // The first link leads only to HOP, which lies inside the drive. Looking at a single step
         // would therefore miss that the chain ends outside.
         fs::create_symlink(outside + "/secret", wobbel + "/HOP");
         fs::create_symlink("HOP", wobbel + "/A.EXE");
       },
       "1:A.EXE\n", false, ""},
      {"target folder a link to outside",
       [&] { fs::create_directory_symlink(outside, wobbel + "/SUB"); }, "1:A.EXE, , SUB\n", true,
       "liegt auf keinem Laufwerk"},
      {"source a link to a file outside",
       [&] {
         fs::remove(disk_ + "/A.EXE");
         fs::create_symlink(outside + "/secret", disk_ + "/A.EXE");
       },
       "1:A.EXE\n", true, "außerhalb der Laufwerke"},
      {"source a link to a link to outside",
       [&] {
         fs::remove(disk_ + "/A.EXE");
         fs::create_symlink(outside + "/secret", disk_ + "/HOP");
         fs::create_symlink("HOP", disk_ + "/A.EXE");
       },
       "1:A.EXE\n", true, "außerhalb der Laufwerke"},
      {"packed source a link to outside",
       [&] {
         // The plain file is removed so that the installer turns to the packed name.
         fs::remove(disk_ + "/A.EXE");
         fs::create_symlink(outside + "/secret", disk_ + "/A.EX$");
       },
       "1:A.EXE\n", true, "außerhalb der Laufwerke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(outside);
    fs::create_directories(wobbel);
    // The content starts like a script on purpose: if the installer followed the link when setting
    // the executable bit, the permissions checked below would change.
    testing_support::writeFile(outside + "/secret", "#!/bin/sh\ngeheim\n");
    fs::permissions(outside + "/secret", fs::perms::owner_read | fs::perms::owner_write);
    onDisk("A.EXE", "#!/bin/sh\nneu\n");
    c.plant();
    const int failed = install(c.files, snap("fail.txt") + "{Enter}");
    EXPECT_EQ(failed, c.fails ? 1 : 0);
    if (c.fails) {
      EXPECT_TRUE(has(snapped("fail.txt"), c.reason)) << snapped("fail.txt");
      EXPECT_FALSE(fs::exists(wobbel + "/A.EXE"));
    } else {
      EXPECT_FALSE(fs::is_symlink(wobbel + "/A.EXE")) << "the link is replaced";
      EXPECT_EQ(readFile(wobbel + "/A.EXE"), "#!/bin/sh\nneu\n");
    }
    // Exactly one entry may be there, so a file created through a link is noticed as well, such as
    // neu through the dangling one.
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(outside)) there.push_back(e.path().string());
    EXPECT_EQ(there, std::vector<std::string>{outside + "/secret"});
    EXPECT_EQ(readFile(outside + "/secret"), "#!/bin/sh\ngeheim\n");
    EXPECT_EQ(fs::status(outside + "/secret").permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << "not made executable";
    fs::remove_all(outside);
    fs::remove_all(wobbel);
    // remove returns false for a name that does not exist instead of throwing, so the same three
    // lines serve every case. On a link it removes the link and not its target.
    fs::remove(disk_ + "/HOP");
    fs::remove(disk_ + "/A.EX$");
    fs::remove(disk_ + "/A.EXE");
  }
}

// What stands in a target's place and may not be replaced stays, and the box says why.
TEST_F(InstallFiles, WhatStandsInTheWayStaysAndTheReasonIsSaid) {
  const std::string wobbel = c_ + "/WOBBEL";
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* reason;
  };
  // A rename needs write permission for the folder, not for the file it replaces, so the read-only
  // mode alone would not protect the old file. The folder has content, INNEN, to show that it
  // survives untouched.
  const Case cases[] = {
      {"a read-only file",
       [&] {
         testing_support::writeFile(wobbel + "/A.EXE", "alt");
         fs::permissions(wobbel + "/A.EXE", fs::perms::owner_read);
       },
       "schreibgeschützt"},
      {"a folder of the same name", [&] { fs::create_directories(wobbel + "/A.EXE/INNEN"); },
       "ein Ordner gleichen Namens"},
  };
  onDisk("A.EXE", "neu");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(wobbel);
    c.plant();
    EXPECT_EQ(install("1:A.EXE\n", snap("fail.txt") + "{Enter}"), 1);
    EXPECT_TRUE(has(snapped("fail.txt"), c.reason)) << snapped("fail.txt");
    // What is left in the place tells which case ran. If nothing were left, the other branch would
    // fail.
    if (fs::is_regular_file(wobbel + "/A.EXE")) {
      EXPECT_EQ(readFile(wobbel + "/A.EXE"), "alt");
    } else {
      EXPECT_TRUE(fs::is_directory(wobbel + "/A.EXE/INNEN"));
    }
    EXPECT_FALSE(fs::exists(wobbel + "/A.EXE.$$$"));
    fs::permissions(wobbel, fs::perms::owner_all);
    if (fs::is_regular_file(wobbel + "/A.EXE"))
      fs::permissions(wobbel + "/A.EXE", fs::perms::owner_all);
    fs::remove_all(wobbel);
  }
}

}  // namespace
