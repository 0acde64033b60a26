// Configuration-file changes: keys in INI files, lines in text files.
#include "setup/ini_changes.h"

#include <linux/capability.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/setup/install/file_calls.h"
#include "tests/setup/install/installer_fixture.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Adds a listing of C: to the installer fixture, for tests that must show that no temporary file
// was left.
class IniChanges : public InstallerFixture {
 protected:
  // Files in c_ and its subdirectories, by their paths below it.
  std::vector<std::string> filesOnC() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(c_))
      if (!e.is_directory()) out.push_back(fs::relative(e.path(), c_).string());
    // A directory is walked in no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// For its lifetime the process is held to the file rights as any user is: root's power to
// read and write everything is set aside (and given back afterwards).
class FileRightsApply {
 public:
  // Takes two capabilities out of the effective set and leaves the permitted set alone, which is
  // what allows the destructor to put them back. An ordinary user has nothing to set aside. The
  // change holds for the calling thread.
  FileRightsApply() {
    if (geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    // Version 3 of the interface passes the capabilities as two 32-bit halves; both bits changed
    // here lie in the first.
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  // Restores only after a successful change; otherwise saved_ may hold nothing but zeros.
  ~FileRightsApply() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// PATH set for the lifetime of the object.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    // Copied into a string at once, because setenv may make the pointer from getenv invalid.
    if (const char* old = std::getenv("PATH")) saved_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      // A PATH that was not set is removed again, as an empty PATH is not the same as none.
      unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(IniChanges, SetIniValuePlacesTheKeyAsTheRulesSay) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* after;
  };
  // Section and key are compared without regard to case, blanks and quotes, and the new line is
  // spelled as the caller gave it. Only the first matching section and its first matching key
  // count. An empty section name takes the first line as the header whatever it says: in Dir=1,
  // A=2 the Dir line is therefore kept and a new one added at the end, and a key below [Y] is
  // still found, because no later header ends the search.
  const Case cases[] = {
      {"replaced in place", "; Kommentar\n[Allg]\nName=Alt\n[Pfade]\nDir=alt\nMehr = 1\n", "Pfade",
       "DIR", "; Kommentar\n[Allg]\nName=Alt\n[Pfade]\nDIR = neu\nMehr = 1\n"},
      {"only the first key line", "[Pfade]\nDir=1\nDir=2\n", "Pfade", "Dir",
       "[Pfade]\nDir = neu\nDir=2\n"},
      {"added before the next header", "[Pfade]\nA=1\n[Sonst]\nDir=x\n", "pfade", "Dir",
       "[Pfade]\nA=1\nDir = neu\n[Sonst]\nDir=x\n"},
      {"added after the last line", "[Pfade]\nA=1\n", "Pfade", "Dir", "[Pfade]\nA=1\nDir = neu\n"},
      {"header as last line", "[X]\nA=1\n[Pfade]\n", "Pfade", "Dir",
       "[X]\nA=1\n[Pfade]\n\nDir = neu\n"},
      {"section added at the end", "[X]\nA=1\n", "Pfade", "Dir", "[X]\nA=1\n[Pfade]\nDir = neu\n"},
      {"empty file", "", "Pfade", "Dir", "[Pfade]\nDir = neu\n"},
      {"missing file", nullptr, "Pfade", "Dir", "[Pfade]\nDir = neu\n"},
      {"header with blanks and quotes", "  \"[pfade]\"  \n Dir =1\n", "Pfade", "Dir",
       "  \"[pfade]\"  \nDir = neu\n"},
      {"key with blanks and quotes", "[Pfade]\n \"dir\" = 1\n", "Pfade", "Dir",
       "[Pfade]\nDir = neu\n"},
      {"only the first section", "[Pfade]\nA=1\n[X]\n[Pfade]\nDir=1\n", "Pfade", "Dir",
       "[Pfade]\nA=1\nDir = neu\n[X]\n[Pfade]\nDir=1\n"},
      {"no section: the first line is the header", "Dir=1\nA=2\n", "", "Dir",
       "Dir=1\nA=2\nDir = neu\n"},
      {"no section: a later key line", "x\n[Y]\nDir=1\nz\n", "", "Dir", "x\n[Y]\nDir = neu\nz\n"},
      {"a line without = is no key line", "[Pfade]\nDir\n", "Pfade", "Dir",
       "[Pfade]\nDir\nDir = neu\n"},
  };
  for (const auto& c : cases) {
    const std::string file = c_ + "/TEST.INI";
    // Clears the result of the case before, so that a null before really means that there is no
    // file.
    fs::remove(file);
    if (c.before) writeFile(file, c.before);
    setup::setIniValue(c.section, c.key, "neu", "C:\\TEST.INI");
    EXPECT_EQ(readFile(file), c.after) << c.what;
    // TEST.$$$ is the temporary name for TEST.INI; it must be gone once the change is made.
    EXPECT_FALSE(fs::exists(c_ + "/TEST.$$$")) << c.what;
  }
}

TEST_F(IniChanges, SetIniValueFindsTheFileAndKeepsItsPermissions) {
  // Not in the current directory nor the root: found in the directory named.
  fs::create_directories(c_ + "/Win");
  fs::create_directories(c_ + "/Work");
  // Work holds neither file, so finding one there by accident is ruled out.
  fs::current_path(c_ + "/Work");
  writeFile(c_ + "/Win/APP.INI", "[A]\nk=1\n");
  fs::permissions(c_ + "/Win/APP.INI",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // WIN names the host folder Win: the lookup on a drive ignores case, even where the host's file
  // system does not.
  setup::setIniValue("A", "k", "2", "C:\\WIN\\APP.INI");
  EXPECT_EQ(readFile(c_ + "/Win/APP.INI"), "[A]\nk = 2\n");
  // The changed content is a new file that takes over the name, so the rights have to be carried
  // over to it; they would otherwise be those of a freshly made file.
  EXPECT_EQ(fs::status(c_ + "/Win/APP.INI").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A bare name lying in the root of the current drive is taken from there.
  writeFile(c_ + "/ROOT.INI", "[A]\n");
  // The current directory is C:\Work, yet the file in the root is the one changed. Its header was
  // the last line, hence the empty line before the key.
  setup::setIniValue("A", "k", "3", "ROOT.INI");
  EXPECT_EQ(readFile(c_ + "/ROOT.INI"), "[A]\n\nk = 3\n");
  EXPECT_FALSE(fs::exists(c_ + "/Work/ROOT.INI"));
  // Found nowhere: created where it is named.
  setup::setIniValue("B", "x", "y", "NEU.INI");
  EXPECT_EQ(readFile(c_ + "/Work/NEU.INI"), "[B]\nx = y\n");
}

TEST_F(IniChanges, AnInterruptedChangeLeavesTheOldOrTheNewFile) {
  std::string body;
  // 20000 lines make about 390 KB, which gives the kill a fair chance to fall into the middle of a
  // write.
  for (int i = 0; i < 20000; ++i) body += "Eintrag" + std::to_string(i) + " = Wert\n";
  const std::string withA = "[Pfade]\nDir = A\n" + body, withB = "[Pfade]\nDir = B\n" + body;
  const std::string file = c_ + "/BIG.INI";
  writeFile(file, withB);
  for (int round = 0; round < 12; ++round) {
    // The child changes the file without end and is stopped by the kill alone, so it does not
    // return into the test framework.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The file starts with B and the first change sets A, so already the first pass alters the
      // content.
      for (int i = 0;; ++i) setup::setIniValue("Pfade", "Dir", i % 2 ? "B" : "A", "C:\\BIG.INI");
    }
    // Waits from 3 ms in round 0 up to 30.5 ms in round 11, so the kill meets different moments of
    // the change. A later round works on whatever the killed child left, including a temporary
    // file.
    usleep(static_cast<useconds_t>(3000 + 2500 * round));
    kill(child, SIGKILL);
    // Once the child has been waited for, nothing can write to the file while it is read.
    waitpid(child, nullptr, 0);
    const std::string now = readFile(file);
    // Compared as a truth value, so a failure prints the size and not the two long texts.
    ASSERT_TRUE(now == withA || now == withB)
        << "round " << round << ", " << now.size() << " bytes";
  }
}

// The new content is written as APP.$$$, which then takes the original's name in one step.
TEST_F(IniChanges, TheFileNeverVanishesDuringAChange) {
  writeFile(c_ + "/APP.INI", "[Pfade]\nDir=alt\n");
  // Nonblocking, so that a change that caused no event makes read fail at once instead of waiting
  // forever. The loop below is then skipped and the comparison of moved fails.
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  // The watch has to be in place before the change, as earlier events are not reported. Renaming
  // over APP.INI gives an event for the name moved from, but no delete event for the file
  // replaced; a delete event would mean that the name was missing for a time.
  ASSERT_GE(inotify_add_watch(fd, c_.c_str(), IN_DELETE | IN_MOVED_FROM), 0);
  setup::setIniValue("Pfade", "Dir", "neu", "C:\\APP.INI");
  // The buffer is read through inotify_event pointers, so it needs the alignment of that type.
  alignas(inotify_event) char events[8192];
  const ssize_t n = read(fd, events, sizeof events);
  close(fd);
  std::vector<std::string> moved;
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    const std::string name = e->len ? e->name : "";
    EXPECT_NE(name, "APP.INI") << "the original was removed";
    if (e->mask & IN_MOVED_FROM) moved.push_back(name);
    // Records differ in length: the fixed part is followed by e->len bytes of name with its
    // padding, or by none when len is 0.
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  EXPECT_EQ(moved, std::vector<std::string>{"APP.$$$"});
  EXPECT_EQ(readFile(c_ + "/APP.INI"), "[Pfade]\nDir = neu\n");
  EXPECT_FALSE(fs::exists(c_ + "/APP.$$$"));
}

TEST(DirToken, ReplacedInAnyCaseAndNotSearchedAgain) {
  // The row that replaces {DIR} by {DIR} shows that inserted text is not searched again; a search
  // from the start would find it forever. A broken token such as {DI}R} and the %PATH% of DOS stay
  // untouched.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"{DIR}\\TRAINER", "C:\\WOBBEL", "C:\\WOBBEL\\TRAINER"},
      {"x{dir}y{Dir}", "D", "xDyD"},
      {"PATH={DIR};%PATH%", "C:\\A", "PATH=C:\\A;%PATH%"},
      {"{DIR}", "{DIR}", "{DIR}"},
      {"{DI}R}", "X", "{DI}R}"},
      {"ohne", "C:\\", "ohne"},
  };
  for (const auto& [text, dir, out] : cases) EXPECT_EQ(setup::replaceDirToken(text, dir), out);
}

TEST_F(IniChanges, TheIniSectionEditsFilesInScriptOrder) {
  writeFile(c_ + "/AUTOEXEC.BAT", "@ECHO OFF\n");
  // Applying the section on its own makes no target folder, so it has to be there for the files
  // that go into it.
  fs::create_directories(c_ + "/WOBBEL");
  // The fields are file, section, key and value. With section and key empty the value is a line
  // for a text file, and {REWRITE} in any case empties that file. The order shows: START.BAT is
  // emptied and then gets its line, while LOG.TXT gets a line and is then emptied to 0 bytes. The
  // quotes keep the comma inside the name from ending the field.
  const std::string script =
      "[INI]\n"
      "C:\\WOBBEL.INI, Pfade, Dir, {dir}\n"
      "C:\\WOBBEL.INI, Pfade, Name, \"Dr. Wobbel, Mathe\"\n"
      "AUTOEXEC.BAT, , , SET WOBBEL={DIR}\n"
      "START.BAT, , , {ReWrite}\n"
      "START.BAT, , , CD {DIR}\n"
      "LOG.TXT, , , eins\n"
      "LOG.TXT, , , {REWRITE}\n";
  ASSERT_EQ(run(script, "", [](setup::SetupApp& app) { setup::applyIniSection(app); }), 0);
  EXPECT_EQ(readFile(c_ + "/WOBBEL.INI"), "[Pfade]\nDir = C:\\WOBBEL\nName = Dr. Wobbel, Mathe\n");
  // AUTOEXEC.BAT is given without a path and found in the root of C:, so the line is added there
  // and not to a new file in the target.
  EXPECT_EQ(readFile(c_ + "/AUTOEXEC.BAT"), "@ECHO OFF\nSET WOBBEL=C:\\WOBBEL\n");
  // Not found anywhere: the text files go into the target directory.
  EXPECT_EQ(readFile(c_ + "/WOBBEL/START.BAT"), "CD C:\\WOBBEL\n");
  EXPECT_TRUE(fs::exists(c_ + "/WOBBEL/LOG.TXT"));
  EXPECT_EQ(fs::file_size(c_ + "/WOBBEL/LOG.TXT"), 0u);
}

TEST_F(IniChanges, AnEmptyFileNameMeansTheProgramsOwnIni) {
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  // The program's own path can be given in DOS form only if its folder lies on a drive, so E: is
  // laid over it.
  pc::dos::useDrives("A=" + disk_ + ";C=" + c_ + ";E=" + fs::path(exe).parent_path().string());
  const auto own = pc::dos::splitPath(pc::dos::programPath());
  const std::string ini = own.directory + own.name + ".INI";
  const auto host = pc::dos::hostPath(ini);
  if (!host) GTEST_SKIP() << "the test program lies on no drive";
  // The file lies beside the test program and not in the temporary directory. It is removed before
  // the change, in case an earlier run left one, and again at the end.
  fs::remove(*host);
  setup::setIniValue("Setup", "Fertig", "1", "");
  EXPECT_EQ(readFile(*host), "[Setup]\nFertig = 1\n");
  fs::remove(*host);
}

// The temporary file is never the file itself, whatever the file is called.
TEST_F(IniChanges, AFileNamedLikeTheTemporaryFileKeepsItsLines) {
  // DATEN.$$$ is the very name the temporary file would take, and daten.$$$ is the same name to
  // DOS. Writing the new content there would destroy the lines before they were copied, so another
  // name must be used.
  for (const char* name : {"DATEN.$$$", "daten.$$$", "DATEN.$$1", "DATEN"}) {
    SCOPED_TRACE(name);
    const std::string file = c_ + "/" + name;
    writeFile(file, "; Kommentar\n[Pfade]\nDir=alt\nMehr = 1\n");
    setup::setIniValue("Pfade", "Dir", "neu", std::string("C:\\") + name);
    EXPECT_EQ(readFile(file), "; Kommentar\n[Pfade]\nDir = neu\nMehr = 1\n");
    // Lists all of C:, so a temporary file is noticed under any name.
    EXPECT_EQ(filesOnC(), std::vector<std::string>{name}) << "no temporary file is left";
    fs::remove(file);
  }
}

// Only a file that is not there is made anew; one that cannot be read stays as it is.
TEST_F(IniChanges, AFileThatCannotBeReadIsNotReplaced) {
  const std::string file = c_ + "/APP.INI";
  // With the write right alone the file could be overwritten but not read. Treating it as missing
  // would replace it with two lines and lose Mehr = 1.
  for (const auto rights : {fs::perms::owner_write, fs::perms::none}) {
    writeFile(file, "[Pfade]\nDir=alt\nMehr = 1\n");
    fs::permissions(file, rights);
    testing::internal::CaptureStderr();
    {
      // Root could read the file in spite of its rights, and the test would show nothing. The
      // block ends this before the checks, which need the usual power back.
      FileRightsApply asAUser;
      setup::setIniValue("Pfade", "Dir", "neu", "C:\\APP.INI");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // An ordinary user could not read the file for the comparison below without this.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(file), "[Pfade]\nDir=alt\nMehr = 1\n");
    EXPECT_EQ(filesOnC(), std::vector<std::string>{"APP.INI"});
    EXPECT_TRUE(has(said, "C:\\APP.INI kann nicht gelesen werden")) << said;
  }
}

// A link is changed where it points and stays a link; a read-only file is not changed; a
// file outside the drives is never touched, not even through a link.
TEST_F(IniChanges, LinksAndRightsAreHonoured) {
  const std::string outside = root_ + "/outside";
  fs::create_directories(outside);
  fs::create_directories(c_ + "/Echt");
  const std::string before = "[Pfade]\nDir=alt\n";
  struct Case {
    const char* what;
    std::string file;  // what the script names, on C:
    std::string link;  // where that is a link to ("": a plain file)
    std::string real;  // the host file that holds the content
    bool readOnly;
    bool textLine;      // a text-file line instead of a key
    const char* after;  // content of real afterwards
    const char* said;   // on standard error ("": nothing)
  };
  // Without a link, real is the named file itself. A link is judged by where it leads: another
  // drive is accepted, a folder on no drive is refused. Keys and text lines go through different
  // functions, so the cases are given for both.
  const Case cases[] = {
      {"relative link", "APP.INI", "Echt/APP.INI", c_ + "/Echt/APP.INI", false, false,
       "[Pfade]\nDir = neu\n", ""},
      {"link to another drive", "APP.INI", d_ + "/APP.INI", d_ + "/APP.INI", false, false,
       "[Pfade]\nDir = neu\n", ""},
      {"link out of the drives", "APP.INI", outside + "/APP.INI", outside + "/APP.INI", false,
       false, "[Pfade]\nDir=alt\n", "C:\\APP.INI liegt auf keinem Laufwerk"},
      {"read-only", "APP.INI", "", c_ + "/APP.INI", true, false, "[Pfade]\nDir=alt\n",
       "C:\\APP.INI ist schreibgeschützt"},
      {"text file by a link", "AUTO.BAT", "Echt/AUTO.BAT", c_ + "/Echt/AUTO.BAT", false, true,
       "[Pfade]\nDir=alt\nneu\n", ""},
      {"text file out of the drives", "AUTO.BAT", outside + "/AUTO.BAT", outside + "/AUTO.BAT",
       false, true, "[Pfade]\nDir=alt\n", "C:\\AUTO.BAT liegt auf keinem Laufwerk"},
      {"read-only text file", "AUTO.BAT", "", c_ + "/AUTO.BAT", true, true, "[Pfade]\nDir=alt\n",
       "C:\\AUTO.BAT ist schreibgeschützt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string named = c_ + "/" + c.file;
    writeFile(c.real, before);
    if (!c.link.empty()) fs::create_symlink(c.link, named);
    // Set after the content is written, as an ordinary user could not write it afterwards.
    if (c.readOnly) fs::permissions(c.real, fs::perms::owner_read | fs::perms::group_read);
    testing::internal::CaptureStderr();
    if (c.textLine) {
      ASSERT_EQ(run(
                    "[INI]\n" + c.file + ", , , neu\n", "",
                    [](setup::SetupApp& app) { setup::applyIniSection(app); }, "C:\\"),
                0);
    } else {
      setup::setIniValue("Pfade", "Dir", "neu", "C:\\" + c.file);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(c.real), c.after);
    // Renaming a new file onto the link's own name would put a plain file in its place and leave
    // the real one unchanged.
    EXPECT_EQ(fs::is_symlink(named), !c.link.empty()) << "the link stays";
    if (c.readOnly) {
      EXPECT_EQ(fs::status(c.real).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::group_read);
    }
    if (*c.said) {
      EXPECT_TRUE(has(said, c.said)) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    // A temporary file may also be left where a link leads, so those folders are searched too. Its
    // extension would differ from that of the real file.
    for (const auto& dir : {c_ + "/Echt", d_, outside}) {
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().extension(), fs::path(c.real).extension()) << "left over: " << e.path();
    }
    // Undoes the read-only case so the file can be removed and written again. Without a link the
    // second remove finds nothing, which is no error.
    fs::permissions(c.real, fs::perms::owner_all);
    fs::remove(c.real);
    fs::remove(named);
  }
}

// An INI edit writes every line with the file's own line end, and so do appended lines.
TEST_F(IniChanges, LineEndsAreKept) {
  struct Case {
    const char* what;
    const char* before;
    const char* section;  // nullptr: a text-file line "neu"
    const char* after;
  };
  const Case cases[] = {
      {"replaced in place", "[Pfade]\r\nDir=alt\r\nMehr=1\r\n", "Pfade",
       "[Pfade]\r\nDir = neu\r\nMehr=1\r\n"},
      {"added before the next header", "[Pfade]\r\nA=1\r\n[X]\r\n", "Pfade",
       "[Pfade]\r\nA=1\r\nDir = neu\r\n[X]\r\n"},
      {"header as last line", "[Pfade]\r\n", "Pfade", "[Pfade]\r\n\r\nDir = neu\r\n"},
      {"section added", "[X]\r\nA=1\r\n", "Pfade", "[X]\r\nA=1\r\n[Pfade]\r\nDir = neu\r\n"},
      {"last line without its end", "[Pfade]\r\nA=1", "Pfade", "[Pfade]\r\nA=1\r\nDir = neu\r\n"},
      {"plain line ends stay", "[Pfade]\nDir=alt\n", "Pfade", "[Pfade]\nDir = neu\n"},
      {"appended to CR LF", "@ECHO OFF\r\n", nullptr, "@ECHO OFF\r\nneu\r\n"},
      {"appended to LF", "@ECHO OFF\n", nullptr, "@ECHO OFF\nneu\n"},
      {"appended after a last line without its end", "@ECHO OFF\r\nPATH C:\\", nullptr,
       "@ECHO OFF\r\nPATH C:\\\r\nneu\r\n"},
      {"appended to an empty file", "", nullptr, "neu\n"},
  };
  for (const auto& c : cases) {
    const std::string file = c_ + "/TEST.INI";
    writeFile(file, c.before);
    // No section stands for a text line, which is sent through the [INI] section of a script.
    if (c.section) {
      setup::setIniValue(c.section, "Dir", "neu", "C:\\TEST.INI");
    } else {
      ASSERT_EQ(run("[INI]\nC:\\TEST.INI, , , neu\n", "",
                    [](setup::SetupApp& app) { setup::applyIniSection(app); }),
                0);
    }
    EXPECT_EQ(readFile(file), c.after) << c.what;
  }
}

// The PATH is searched only where it lies on a drive: a program of the host of the same name
// is never found, extended or emptied.
TEST_F(IniChanges, ProgramsOnTheHostPathAreNeverChanged) {
  const std::string bin = root_ + "/bin";
  fs::create_directories(bin);
  fs::create_directories(c_ + "/Bin");
  const std::string program = "#!/bin/sh\necho Probe\n";
  // The host folder comes first in the PATH, so a search that did not skip it would find the
  // program there before looking on C:.
  ScopedPath path(bin + ":" + c_ + "/Bin");
  struct Case {
    const char* line;
    const char* hostFile;  // lies in bin, outside the drives
    const char* madeOnC;   // the file the line makes on C: instead
    const char* content;
  };
  // With the host file passed over, the names count as not found: text lines then make their file
  // in the target, while a key makes its INI file in the current directory, here C:\.
  const Case cases[] = {
      {"wobbelprobe, , , echo hallo", "wobbelprobe", "WOBBEL/wobbelprobe", "echo hallo\n"},
      {"wobbelprobe, , , {REWRITE}", "wobbelprobe", "WOBBEL/wobbelprobe", ""},
      {"probe.ini, Pfade, Dir, {DIR}", "probe.ini", "probe.ini", "[Pfade]\nDir = C:\\WOBBEL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    writeFile(bin + "/" + c.hostFile, program);
    fs::create_directories(c_ + "/WOBBEL");
    ASSERT_EQ(run(std::string("[INI]\n") + c.line + "\n", "",
                  [](setup::SetupApp& app) { setup::applyIniSection(app); }),
              0);
    EXPECT_EQ(readFile(bin + "/" + c.hostFile), program);
    EXPECT_EQ(readFile(c_ + "/" + c.madeOnC), c.content);
    // Removes the files made on C:, so the next case cannot find them and has to make its own.
    fs::remove_all(c_ + "/WOBBEL");
    fs::remove(c_ + "/probe.ini");
  }
  // On a drive, a file along the PATH is found as before.
  writeFile(c_ + "/Bin/START.BAT", "@ECHO OFF\n");
  ASSERT_EQ(run("[INI]\nSTART.BAT, , , CD {DIR}\n", "",
                [](setup::SetupApp& app) { setup::applyIniSection(app); }),
            0);
  EXPECT_EQ(readFile(c_ + "/Bin/START.BAT"), "@ECHO OFF\nCD C:\\WOBBEL\n");
}

// The configuration a second installation over the first leaves is the one the first left:
// no line is added twice.
TEST_F(IniChanges, InstallingTwiceLeavesEveryConfigurationFileAsTheFirstTime) {
  onDisk("MATHE.EXE", "mathe");
  // The first installation has to end this line before it adds its own, and the second must still
  // recognise that added line.
  writeFile(c_ + "/OFFEN.BAT", "@ECHO OFF");  // its last line without a line end
  const std::string script =
      "[FILES]\n1:MATHE.EXE\n"
      "[INI]\n"
      "C:\\WOBBEL.INI, Pfade, Dir, {DIR}\n"
      "C:\\AUTOEXEC.BAT, , , SET WOBBEL={DIR}\n"
      "C:\\AUTOEXEC.BAT, , , PATH {DIR};%PATH%\n"
      "OFFEN.BAT, , , CALL {DIR}\\MATHE.BAT\n"
      "START.BAT, , , {REWRITE}\n"
      "START.BAT, , , CD {DIR}\n";
  // Takes all regular files below C: but the log, by relative path and content, so that an extra
  // file shows up as well as a changed one.
  const auto configuration = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(c_))
      if (e.is_regular_file() && e.path().filename() != "SETUP.LOG")
        files[fs::relative(e.path(), c_).string()] = readFile(e.path().string());
    return files;
  };
  std::map<std::string, std::string> first;
  for (int round = 0; round < 2; ++round) {
    bool complete = false;
    // The three keys accept the welcome and the suggested directory and close the final message.
    ASSERT_EQ(run(script, "{Enter}{Enter}{Enter}",
                  [&](setup::SetupApp& app) {
                    app.runInstallation();
                    complete = app.installationComplete();
                  }),
              0);
    ASSERT_TRUE(complete) << round;
    // Setup ends in C:\WOBBEL. The second round would look up OFFEN.BAT and START.BAT from there
    // and would not be the same installation again.
    fs::current_path(c_);
    if (round == 0) first = configuration();
  }
  // Both lines are already there in the second round and are not added again. START.BAT comes out
  // the same by another way, as it is emptied and written anew.
  EXPECT_EQ(first["AUTOEXEC.BAT"], "SET WOBBEL=C:\\WOBBEL\nPATH C:\\WOBBEL;%PATH%\n");
  EXPECT_EQ(first["OFFEN.BAT"], "@ECHO OFF\nCALL C:\\WOBBEL\\MATHE.BAT\n");
  EXPECT_EQ(first["WOBBEL/START.BAT"], "CD C:\\WOBBEL\n");
  EXPECT_EQ(configuration(), first);
}

// A text-file line with a full path changes that file, wherever the target is.
TEST_F(IniChanges, AFullPathInATextLineNamesThatFile) {
  // The path without a drive letter starts at the root of the current drive, which is C:.
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\AUTOEXEC.BAT", c_ + "/AUTOEXEC.BAT"},
      {"D:\\START.BAT", d_ + "/START.BAT"},
      {"\\OBEN.BAT", c_ + "/OBEN.BAT"},
  };
  // The target is there and empty. A bare name found nowhere would be made inside it, so a path
  // cut down to its file name would show up in the list below.
  fs::create_directories(c_ + "/WOBBEL");
  for (const auto& [name, where] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run(std::string("[INI]\n") + name + ", , , SET A=1\n", "",
                  [](setup::SetupApp& app) { setup::applyIniSection(app); }),
              0);
    EXPECT_EQ(readFile(where), "SET A=1\n");
    std::vector<std::string> inTarget;
    for (const auto& e : fs::recursive_directory_iterator(c_ + "/WOBBEL"))
      inTarget.push_back(e.path().string());
    EXPECT_EQ(inTarget, std::vector<std::string>{}) << "nothing below the target";
  }
}

// A change that cannot be made is shown at the end with its reason, and the installation
// has failed; the other changes are still made.
TEST_F(IniChanges, AFailedChangeIsShownAtTheEndAndFailsTheInstallation) {
  onDisk("MATHE.EXE", "mathe");
  writeFile(c_ + "/WOBBEL.INI", "[Pfade]\nDir=alt\n");
  fs::permissions(c_ + "/WOBBEL.INI", fs::perms::owner_read);
  const std::string script =
      "[SETUP]\nEXIT = Fertig.\nERROR = Abgebrochen.\n[FILES]\n1:MATHE.EXE\n"
      "[INI]\n"
      "C:\\WOBBEL.INI, Pfade, Dir, {DIR}\n"
      "C:\\AUTOEXEC.BAT, , , SET WOBBEL={DIR}\n";
  // Both start as the opposite of what is expected, so values that were not set cannot pass.
  bool complete = true, failed = false;
  testing::internal::CaptureStderr();
  ASSERT_EQ(run(script, "{Enter}{Enter}" + snap("end.txt") + "{Enter}",
                [&](setup::SetupApp& app) {
                  app.runInstallation();
                  complete = app.installationComplete();
                  failed = app.installationFailedOnError();
                }),
            0);
  // Fetching the text also ends the capture. It is dropped here, because this test is about what
  // the screen shows.
  testing::internal::GetCapturedStderr();
  fs::permissions(c_ + "/WOBBEL.INI", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(complete);
  EXPECT_TRUE(failed);
  const std::string end = snapped("end.txt");
  EXPECT_TRUE(has(end, " Fehler ")) << end;
  EXPECT_TRUE(has(end, "fehlgeschlagen.")) << end;
  // Looked for in two pieces, since the message wraps within the box.
  EXPECT_TRUE(has(end, "C:\\WOBBEL.INI: ist") && has(end, "schreibgeschützt")) << end;
  EXPECT_FALSE(has(end, "Fertig.")) << end;
  EXPECT_EQ(readFile(c_ + "/WOBBEL.INI"), "[Pfade]\nDir=alt\n");
  // This line comes after the failed one in the script, so one failure does not stop the changes
  // that follow.
  EXPECT_EQ(readFile(c_ + "/AUTOEXEC.BAT"), "SET WOBBEL=C:\\WOBBEL\n");
}

// A changed file is on the disk before it replaces the old one, and the rename is synced.
TEST_F(IniChanges, EveryChangedFileIsSyncedBeforeItTakesTheOldOnesPlace) {
  // The four ways to change a file: a key in an existing file, a key in a new one, an added line
  // and the emptying. All must keep the same order.
  struct Case {
    const char* what;
    const char* name;
    std::function<void(setup::SetupApp&)> change;
  };
  const Case cases[] = {
      {"key", "APP.INI",
       [](setup::SetupApp&) { setup::setIniValue("Pfade", "Dir", "neu", "C:\\APP.INI"); }},
      {"new file", "NEU.INI",
       [](setup::SetupApp&) { setup::setIniValue("Pfade", "Dir", "neu", "C:\\NEU.INI"); }},
      {"text line", "APP.INI",
       [](setup::SetupApp& app) { setup::writeTextLine(app, "C:\\APP.INI", "neu"); }},
      {"rewrite", "APP.INI",
       [](setup::SetupApp& app) { setup::writeTextLine(app, "C:\\APP.INI", "{REWRITE}"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(c_ + "/APP.INI", "[Pfade]\nDir=alt\n");
    // Made after the file is written and destroyed at the end of the round, so its list holds the
    // calls of one case.
    FileCalls calls;
    ASSERT_EQ(run("", "", c.change), 0);
    const std::string file = c_ + "/" + c.name;
    // Cuts the four characters of .INI: APP.INI becomes APP.$$$.
    const std::string temp = file.substr(0, file.size() - 4) + ".$$$";
    const int synced = calls.indexOf("fsync " + temp);
    const int renamed = calls.indexOf("rename " + temp + " " + file);
    // indexOf gives -1 for a call that was not made. The order matters because a rename that
    // reached the disk before the content could leave an empty or partial file after a power
    // failure.
    ASSERT_GE(synced, 0) << testing::PrintToString(calls.calls());
    ASSERT_GT(renamed, synced) << testing::PrintToString(calls.calls());
    // Syncing the folder is what puts the rename itself on the disk, so it has to come after it.
    EXPECT_GT(calls.indexOf("fsync " + c_), renamed) << testing::PrintToString(calls.calls());
    fs::remove(c_ + "/NEU.INI");
  }
}

// Links are followed to their end: a link to a link that points off the drives (to a file
// not yet there) changes nothing and creates nothing.
TEST_F(IniChanges, ALinkToALinkIsFollowedToItsEnd) {
  const std::string outside = root_ + "/outside";
  fs::create_directories(outside);
  fs::create_symlink(outside + "/APP.INI", c_ + "/HOP");
  // APP.INI leads to HOP, which still looks like a file on C:; only the second step leaves the
  // drives. A check of one step would let the change through.
  fs::create_symlink("HOP", c_ + "/APP.INI");
  testing::internal::CaptureStderr();
  // The reason comes back as text, in the same form from both functions.
  const std::string keyFailure = setup::setIniValue("Pfade", "Dir", "neu", "C:\\APP.INI");
  std::string lineFailure;
  ASSERT_EQ(run("", "",
                [&](setup::SetupApp& app) {
                  lineFailure = setup::writeTextLine(app, "C:\\APP.INI", "neu");
                }),
            0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(keyFailure, "C:\\APP.INI: liegt auf keinem Laufwerk");
  EXPECT_EQ(lineFailure, "C:\\APP.INI: liegt auf keinem Laufwerk");
  // Opening the link for writing would have created the missing file at its end.
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_symlink(c_ + "/APP.INI"));
}

}  // namespace
