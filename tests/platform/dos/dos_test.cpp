/*
 * Exercises the DOS file layer on real temporary directories and compares its answers with the
 * host file system. Drive letters are mapped with useDrives, DOS paths go through the layer, and
 * the results are checked with std::filesystem. The drive map, the working directory and the
 * environment belong to the whole process, so these tests cannot run side by side in threads. The
 * fixture sets up its own map and directory before each of its tests, while the DriveMap tests
 * mostly examine parsed maps without installing them.
 */
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/cp437/cp437.h"
#include "platform/runtime/settings.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using namespace pc::dos;
using pc::operator""_cp;

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset is removed again rather than left empty; the optional tells the
    // two apart.
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Not copied, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

// Drives C: and D: on fresh temporary directories; the working directory is restored.
class DosDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    // The host reports the working directory with symbolic links resolved, so the root is resolved
    // too; otherwise the string comparisons could fail on a linked temporary directory.
    root_ = fs::canonical(testing_support::tempDir()).string();
    c_ = root_ + "/c";
    d_ = root_ + "/d";
    fs::create_directories(c_ + "/Spiele/Mathe");
    fs::create_directories(d_ + "/Sub");
    useDrives("C=" + c_ + ";D=" + d_);
    // Relative paths in the tests start from C:\Spiele\Mathe, and D: is at its root because the
    // working directory lies elsewhere.
    fs::current_path(c_ + "/Spiele/Mathe");
  }
  // The drive map stays as the test left it; the next fixture test replaces it in SetUp.
  void TearDown() override { fs::current_path(saved_); }
  fs::path saved_;
  std::string root_, c_, d_;
};

TEST_F(DosDrives, ExpandsPathsAfterDosRules) {
  struct Case {
    const char* in;
    const char* full;
  };
  // Expansion works on the text: Q: is unmapped and still expands, and directory names keep the
  // case they were given, while the drive letter becomes upper case. Going up stops at the root,
  // so four steps from two levels down give C:\.
  const Case cases[] = {
      {"X.TXT", "C:\\Spiele\\Mathe\\X.TXT"},
      {"", "C:\\Spiele\\Mathe"},
      {".", "C:\\Spiele\\Mathe"},
      {"C:", "C:\\Spiele\\Mathe"},
      {"..\\A", "C:\\Spiele\\A"},
      {"..\\..\\..\\..", "C:\\"},
      {"\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"C:\\SPIELE\\", "C:\\SPIELE"},
      {"c:/spiele/x", "C:\\spiele\\x"},
      {"D:FOO", "D:\\FOO"},
      {"d:\\x/y\\", "D:\\x\\y"},
      {"Q:\\", "Q:\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(fullPath(c.in), c.full) << c.in;
}

TEST_F(DosDrives, FindsComponentsInAnyLetterCase) {
  fs::create_directories(c_ + "/" + "Grüße");
  testing_support::writeFile(c_ + "/Spiele/Mathe.EXE", "x");
  testing_support::writeFile(c_ + "/Grüße/Äpfel.txt", "x");
  struct Case {
    std::string dos, host;
  };
  // A component that exists takes the host's spelling, and one that doesn't is kept as written:
  // SPIELE becomes Spiele, but Neu\Datei.TXT is unchanged. DOS names are in code page 437 and host
  // names in UTF-8, so the umlaut case also covers conversion and case matching beyond ASCII.
  const Case cases[] = {
      {"C:\\SPIELE\\MATHE.EXE", c_ + "/Spiele/Mathe.EXE"},
      {"c:\\spiele\\mathe.exe", c_ + "/Spiele/Mathe.EXE"},
      {"c:/sPiElE/MATHE", c_ + "/Spiele/Mathe"},
      {std::string("C:\\GRÜßE\\äPFEL.TXT"_cp), c_ + "/Grüße/Äpfel.txt"},
      {"C:\\SPIELE\\Neu\\Datei.TXT", c_ + "/Spiele/Neu/Datei.TXT"},
      {"\\", c_},
      {"D:\\SUB", d_ + "/Sub"},
      {"..", c_ + "/Spiele"},
  };
  // The "-" stands in for a missing result, so a failure prints a readable mismatch instead of
  // throwing.
  for (const auto& c : cases) EXPECT_EQ(hostPath(c.dos).value_or("-"), c.host) << c.dos;
  EXPECT_FALSE(hostPath("Q:\\X").has_value());
}

TEST_F(DosDrives, CurrentDriveAndDirectoryFollowTheHost) {
  // Drive numbers count from 1, so C: is 3 and D: is 4. DriveMap's roots array counts from 0, with
  // C: at index 2.
  EXPECT_EQ(currentDrive(), 3);
  EXPECT_EQ(currentDirectory(3), "C:\\Spiele\\Mathe");
  fs::current_path(root_);  // in no drive: C: at its root, as after starting DOS
  EXPECT_EQ(currentDrive(), 3);
  EXPECT_EQ(currentDirectory(3), "C:\\");
  EXPECT_EQ(fullPath("X"), "C:\\X");
  fs::current_path(d_ + "/Sub");
  EXPECT_EQ(currentDrive(), 4);
  EXPECT_EQ(currentDirectory(4), "D:\\Sub");
}

TEST_F(DosDrives, EachDriveKeepsItsDirectory) {
  ASSERT_TRUE(changeDirectory("D:\\SUB"));
  EXPECT_EQ(currentDrive(), 3) << "changing a directory does not change the drive";
  // The directory set on D: is remembered as it was typed. After the switch to D: below, the
  // spelling comes from the host, so the same directory reads D:\Sub.
  EXPECT_EQ(fullPath("D:X"), "D:\\SUB\\X");
  ASSERT_TRUE(setCurrentDrive(4));
  EXPECT_EQ(fs::current_path().string(), d_ + "/Sub");
  EXPECT_EQ(fullPath("X"), "D:\\Sub\\X");
  ASSERT_TRUE(setCurrentDrive(3));
  // Returning to C: restores the directory it had before, so switching drives moves the host's
  // working directory as well.
  EXPECT_EQ(fs::current_path().string(), c_ + "/Spiele/Mathe");
  EXPECT_FALSE(setCurrentDrive(17));
  EXPECT_FALSE(changeDirectory("C:\\NICHTDA"));
  // A path without a letter refers to the current drive, here C:, as the failed calls above
  // changed neither drive nor directory.
  ASSERT_TRUE(changeDirectory("\\"));
  EXPECT_EQ(fs::current_path().string(), c_);
}

TEST_F(DosDrives, FilesAreCreatedReadAppendedRenamedAndDeleted) {
  {
    auto f = File::create("C:\\NEU.TXT");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->writeLine("eins"));
    EXPECT_TRUE(f->close());
  }
  {
    auto f = File::openAppend("c:\\neu.txt");
    ASSERT_TRUE(f);
    // There is no explicit close; the file is closed when f leaves this block, before it is opened
    // for reading below.
    EXPECT_TRUE(f->write("zwei\r\ndrei"));
  }
  EXPECT_TRUE(fs::exists(c_ + "/NEU.TXT"));
  EXPECT_FALSE(File::openAppend("C:\\FEHLT.TXT")) << "appending does not create";
  auto f = File::openRead("C:\\Neu.Txt");
  ASSERT_TRUE(f);
  std::string line;
  std::vector<std::string> lines;
  while (f->readLine(line)) lines.push_back(line);
  // Line ends are stripped, and the last line counts although none follows it. Appending began
  // after the line end that writeLine wrote, so "eins" and "zwei" stay separate.
  EXPECT_EQ(lines, (std::vector<std::string>{"eins", "zwei", "drei"}));
  // readLine also returns false at the end of the file, so failed() is what distinguishes an error
  // from a normal end.
  EXPECT_FALSE(f->failed());
  // Renaming also moves between directories: SPIELE resolves to the existing Spiele, while the new
  // name keeps its case.
  EXPECT_TRUE(renameFile("C:\\neu.txt", "C:\\SPIELE\\ALT.TXT"));
  EXPECT_TRUE(fs::exists(c_ + "/Spiele/ALT.TXT"));
  EXPECT_TRUE(removeFile("C:\\spiele\\alt.txt"));
  EXPECT_FALSE(exists("C:\\SPIELE\\ALT.TXT"));
  EXPECT_FALSE(File::openRead("C:\\SPIELE")) << "a directory is no file";
  EXPECT_TRUE(makeDirectory("C:\\NEU"));
  EXPECT_FALSE(makeDirectory("C:\\A\\B")) << "the parent must exist";
  EXPECT_TRUE(fs::is_directory(c_ + "/NEU"));
}

TEST_F(DosDrives, ReadOnlyIsTheWritePermission) {
  testing_support::writeFile(c_ + "/R.TXT", "x");
  EXPECT_EQ(getAttributes("C:\\R.TXT").value(), attr::Archive);
  ASSERT_TRUE(setAttributes("C:\\R.TXT", attr::ReadOnly | attr::Archive));
  // Checks the permission bits rather than trying to write, which would succeed for root
  // regardless.
  EXPECT_EQ(fs::status(c_ + "/R.TXT").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(getAttributes("C:\\R.TXT").value(), attr::ReadOnly | attr::Archive);
  ASSERT_TRUE(setAttributes("C:\\R.TXT", attr::Archive));
  EXPECT_EQ(getAttributes("C:\\R.TXT").value(), attr::Archive);
  EXPECT_EQ(getAttributes("C:\\SPIELE").value(), attr::Directory);
  EXPECT_FALSE(getAttributes("C:\\NICHTDA").has_value());
}

TEST_F(DosDrives, FindMatchesWildcardsAndAttributes) {
  testing_support::writeFile(c_ + "/Spiele/a.exe", "12345");
  testing_support::writeFile(c_ + "/Spiele/B.EXE", "");
  testing_support::writeFile(c_ + "/Spiele/C.TXT", "");
  auto names = [](const std::vector<FoundEntry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.name);
    return out;
  };
  // Names come in byte order, where capitals precede small letters, so B.EXE is ahead of a.exe.
  EXPECT_EQ(names(find("C:\\SPIELE\\*.EXE", 0)), (std::vector<std::string>{"B.EXE", "a.exe"}));
  EXPECT_EQ(names(find("C:\\SPIELE\\?.*", 0)),
            (std::vector<std::string>{"B.EXE", "C.TXT", "a.exe"}));
  EXPECT_EQ(names(find("C:\\SPIELE\\*.*", 0)).size(), 3u) << "directories only when asked for";
  // The fourth entry is the directory Mathe; "." and ".." are not listed.
  EXPECT_EQ(names(find("C:\\SPIELE\\*.*", attr::Directory)).size(), 4u);
  auto one = find("C:\\spiele\\A.EXE", 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].size, 5u);
  EXPECT_TRUE(find("C:\\SPIELE", 0).empty());
  EXPECT_EQ(find("C:\\SPIELE", attr::Directory).at(0).attributes, attr::Directory);
}

TEST_F(DosDrives, PathDirectoriesAndSearch) {
  fs::create_directories(c_ + "/Bin");
  testing_support::writeFile(c_ + "/Bin/Tool.INI", "");
  useDrives("C=" + c_ + ";D=" + d_ + ";Z=");
  std::vector<std::string> dirs;
  {
    // PATH is in the host's form, with colons and host paths. The inner block restores it as soon
    // as the list has been taken.
    ScopedEnv path("PATH", c_ + "/Bin:" + d_ + ":relative/dir");
    dirs = pathDirectories();
  }
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], "C:\\Bin");
  EXPECT_EQ(dirs[1], "D:\\");
  EXPECT_EQ(dirs.size(), 3u) << "a relative entry lies in the current directory, on C:";
  // The name is returned as it was asked for, although the file on the host is Tool.INI.
  EXPECT_EQ(searchDirectories("TOOL.INI", dirs).value_or("-"), "C:\\Bin\\TOOL.INI");
  EXPECT_FALSE(searchDirectories("NONE.INI", dirs));
  EXPECT_FALSE(dosPath("/").has_value()) << "Z: is unmapped";
  EXPECT_FALSE(driveValid(26));
}

TEST_F(DosDrives, ProgramPathIsTheProgramFileOnItsDrive) {
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  // Neither temporary drive contains the test program, and that gives an empty path rather than an
  // error.
  EXPECT_EQ(programPath(), "") << "the program lies on no drive";
  // Replaces the whole map, putting the program's own directory at the root of E:.
  useDrives("C=" + c_ + ";E=" + fs::path(exe).parent_path().string());
  const std::string self = programPath();
  EXPECT_EQ(self.substr(0, 3), "E:\\");
  EXPECT_EQ(hostPath(self).value_or("-"), exe);
}

TEST_F(DosDrives, FreeSpaceOfMappedDrivesOnly) {
  // Two of these paths don't exist; the answer is still given, since it concerns the drive.
  for (const char* path : {"C:\\", "C:\\SPIELE", "C:\\NICHT\\DA\\", "D:\\SUB\\NEU"})
    EXPECT_GT(freeSpace(path).value_or(0), 0u) << path;
  EXPECT_FALSE(freeSpace("Q:\\").has_value());
}

TEST_F(DosDrives, SplitsPaths) {
  auto p = splitPath("C:\\DIR\\PROG.EXE");
  // The directory keeps its trailing backslash and the extension its dot, so joining the three
  // parts gives the path back.
  EXPECT_EQ(p.directory, "C:\\DIR\\");
  EXPECT_EQ(p.name, "PROG");
  EXPECT_EQ(p.extension, ".EXE");
  p = splitPath("DATA");
  EXPECT_EQ(p.directory, "");
  EXPECT_EQ(p.name, "DATA");
  EXPECT_EQ(p.extension, "");
}

TEST(DriveMap, ParsesTheMappingAndRefusesNonsense) {
  // C: isn't mentioned in the first mapping, so its default directory is used; this keeps it in a
  // temporary place instead of the user's real data.
  ScopedEnv data("XDG_DATA_HOME", testing_support::tempDir());
  auto m = DriveMap::parse("a=/tmp;Z=");
  EXPECT_EQ(m.roots[0], fs::canonical("/tmp").string());
  EXPECT_EQ(m.roots[25], "");
  EXPECT_FALSE(m.roots[2].empty()) << "C: keeps its default";
  // The first and last have no equals sign, "1" is not a letter, and "CC" is more than one.
  for (const char* bad : {"C:/x", "1=/x", "CC=/x", "C"})
    EXPECT_THROW(DriveMap::parse(bad), pc::SettingsError) << bad;
}

TEST(DriveMap, DriveCDefaultsToTheUserDataDirectory) {
  std::string data = testing_support::tempDir();
  ScopedEnv env("XDG_DATA_HOME", data);
  auto m = DriveMap::parse("");
  EXPECT_EQ(m.roots[2], fs::canonical(data).string() + "/wobbel/drive_c");
  EXPECT_TRUE(fs::is_directory(m.roots[2])) << "created on first use";
}

// Only the drives mapped exist, and C:; nothing else of the host, its root least of all.
TEST(DriveMap, NoDriveButTheMappedOnesAndC) {
  const std::string data = testing_support::tempDir();
  ScopedEnv env("XDG_DATA_HOME", data);
  const std::string tmp = fs::canonical("/tmp").string();
  struct Case {
    const char* spec;
    std::string mapped;  // the letters with a directory
  };
  // An empty value removes a drive, so "A=/tmp;C=" leaves A alone, while leaving C: out keeps its
  // default. Letters are collected from A to Z, so the order in the mapping doesn't matter:
  // "Z=/tmp;D=/tmp" gives "CDZ".
  const Case cases[] = {
      {"", "C"}, {"C=/tmp", "C"}, {"A=/tmp", "AC"}, {"A=/tmp;C=", "A"}, {"Z=/tmp;D=/tmp", "CDZ"},
  };
  for (const auto& c : cases) {
    const auto m = DriveMap::parse(c.spec);
    std::string mapped;
    for (int i = 0; i < 26; ++i)
      if (!m.roots[static_cast<std::size_t>(i)].empty()) mapped += static_cast<char>('A' + i);
    EXPECT_EQ(mapped, c.mapped) << c.spec;
    for (const auto& root : m.roots) EXPECT_NE(root, "/") << c.spec;
  }
  useDrives("A=" + tmp);
  EXPECT_FALSE(dosPath("/usr/bin").has_value());
  EXPECT_FALSE(hostPath("Z:\\USR\\BIN").has_value());
  // The mapped directory itself becomes the drive's root, with its backslash.
  EXPECT_EQ(dosPath(tmp).value_or("-"), "A:\\");
}

}  // namespace
