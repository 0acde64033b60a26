// Configuration-file changes: keys in INI files, lines in text files.
#include "setup/ini_changes.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/setup/install/installer_fixture.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class IniChanges : public InstallerFixture {};

TEST_F(IniChanges, SetIniValuePlacesTheKeyAsTheRulesSay) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* after;
  };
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
    fs::remove(file);
    if (c.before) writeFile(file, c.before);
    setup::setIniValue(c.section, c.key, "neu", "C:\\TEST.INI");
    EXPECT_EQ(readFile(file), c.after) << c.what;
    EXPECT_FALSE(fs::exists(c_ + "/TEST.$$$")) << c.what;
  }
}

TEST_F(IniChanges, SetIniValueFindsTheFileAndKeepsItsPermissions) {
  // Not in the current directory nor the root: found in the directory named.
  fs::create_directories(c_ + "/Win");
  fs::create_directories(c_ + "/Work");
  fs::current_path(c_ + "/Work");
  writeFile(c_ + "/Win/APP.INI", "[A]\nk=1\n");
  fs::permissions(c_ + "/Win/APP.INI",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  setup::setIniValue("A", "k", "2", "C:\\WIN\\APP.INI");
  EXPECT_EQ(readFile(c_ + "/Win/APP.INI"), "[A]\nk = 2\n");
  EXPECT_EQ(fs::status(c_ + "/Win/APP.INI").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A bare name lying in the root of the current drive is taken from there.
  writeFile(c_ + "/ROOT.INI", "[A]\n");
  setup::setIniValue("A", "k", "3", "ROOT.INI");
  EXPECT_EQ(readFile(c_ + "/ROOT.INI"), "[A]\n\nk = 3\n");
  EXPECT_FALSE(fs::exists(c_ + "/Work/ROOT.INI"));
  // Found nowhere: created where it is named.
  setup::setIniValue("B", "x", "y", "NEU.INI");
  EXPECT_EQ(readFile(c_ + "/Work/NEU.INI"), "[B]\nx = y\n");
}

TEST_F(IniChanges, AnInterruptedChangeLeavesTheOldOrTheNewFile) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "Eintrag" + std::to_string(i) + " = Wert\n";
  const std::string withA = "[Pfade]\nDir = A\n" + body, withB = "[Pfade]\nDir = B\n" + body;
  const std::string file = c_ + "/BIG.INI";
  writeFile(file, withB);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) setup::setIniValue("Pfade", "Dir", i % 2 ? "B" : "A", "C:\\BIG.INI");
    }
    usleep(static_cast<useconds_t>(3000 + 2500 * round));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = readFile(file);
    ASSERT_TRUE(now == withA || now == withB)
        << "round " << round << ", " << now.size() << " bytes";
  }
}

// The new content is written as APP.$$$, which then takes the original's name in one step.
TEST_F(IniChanges, TheFileNeverVanishesDuringAChange) {
  writeFile(c_ + "/APP.INI", "[Pfade]\nDir=alt\n");
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, c_.c_str(), IN_DELETE | IN_MOVED_FROM), 0);
  setup::setIniValue("Pfade", "Dir", "neu", "C:\\APP.INI");
  alignas(inotify_event) char events[8192];
  const ssize_t n = read(fd, events, sizeof events);
  close(fd);
  std::vector<std::string> moved;
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    const std::string name = e->len ? e->name : "";
    EXPECT_NE(name, "APP.INI") << "the original was removed";
    if (e->mask & IN_MOVED_FROM) moved.push_back(name);
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  EXPECT_EQ(moved, std::vector<std::string>{"APP.$$$"});
  EXPECT_EQ(readFile(c_ + "/APP.INI"), "[Pfade]\nDir = neu\n");
  EXPECT_FALSE(fs::exists(c_ + "/APP.$$$"));
}

TEST(DirToken, ReplacedInAnyCaseAndNotSearchedAgain) {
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
  fs::create_directories(c_ + "/WOBBEL");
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
  EXPECT_EQ(readFile(c_ + "/AUTOEXEC.BAT"), "@ECHO OFF\nSET WOBBEL=C:\\WOBBEL\n");
  // Not found anywhere: the text files go into the target directory.
  EXPECT_EQ(readFile(c_ + "/WOBBEL/START.BAT"), "CD C:\\WOBBEL\n");
  EXPECT_TRUE(fs::exists(c_ + "/WOBBEL/LOG.TXT"));
  EXPECT_EQ(fs::file_size(c_ + "/WOBBEL/LOG.TXT"), 0u);
}

TEST_F(IniChanges, AnEmptyFileNameMeansTheProgramsOwnIni) {
  const auto own = pc::dos::splitPath(pc::dos::programPath());
  const std::string ini = own.directory + own.name + ".INI";
  const auto host = pc::dos::hostPath(ini);
  if (!host) GTEST_SKIP() << "the test program lies on no drive";
  fs::remove(*host);
  setup::setIniValue("Setup", "Fertig", "1", "");
  EXPECT_EQ(readFile(*host), "[Setup]\nFertig = 1\n");
  fs::remove(*host);
}

}  // namespace
