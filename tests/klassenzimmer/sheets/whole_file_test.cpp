// A document is written whole or not at all: the old file stays until the new one is complete,
// and nothing is left beside it when a write fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "klassenzimmer/sheets/sheets.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

const sheets::Worksheets kSheets{.pages = {{"Anna", {204}}, {"Ben", {107}}}, .day = "2026-03-04"};

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the sheets with files limited to a few kilobytes, and ends with 3 when that fails.
[[noreturn]] void writeWithLittleRoom(const std::string& path) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 4096;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  const bool ok = sheets::writeWorksheets(kSheets, path, error);
  std::fprintf(stderr, "%s\n", error.c_str());
  ::_exit(ok ? 0 : 3);  // not exit: the parent's temporary folders stay
}

}  // namespace

TEST(WholeFile, ReplacesTheOldFileReadableByOthers) {
  const std::string dir = testing_support::tempDir(), path = dir + "/blatt.pdf";
  testing_support::writeFile(path, "old");
  std::string error;
  ASSERT_TRUE(sheets::writeWorksheets(kSheets, path, error)) << error;
  std::string pdf;
  ASSERT_TRUE(sheets::renderWorksheets(kSheets, pdf, error)) << error;
  const std::string written = testing_support::readFile(path);
  EXPECT_EQ(written.substr(0, 5), "%PDF-");
  EXPECT_EQ(written.size(), pdf.size()) << "the whole document";
  EXPECT_EQ(written.substr(written.size() - 6), pdf.substr(pdf.size() - 6));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"blatt.pdf"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WholeFile, AFolderInTheWayIsLeftAsItWas) {
  const std::string dir = testing_support::tempDir(), path = dir + "/blatt.pdf";
  fs::create_directory(path);
  std::string error;
  EXPECT_FALSE(sheets::writeJoinCards(
      {.cards = {{"Anna", "3b", "7Q2M"}}, .address = "http://schule.lan"}, path, error));
  EXPECT_NE(error.find("blatt.pdf"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"blatt.pdf"}) << "no temporary file left";
}

TEST(WholeFile, NoFolderNoFile) {
  const std::string dir = testing_support::tempDir();
  std::string error;
  EXPECT_FALSE(sheets::writeWorksheets(kSheets, dir + "/fehlt/blatt.pdf", error));
  EXPECT_NE(error.find("fehlt/blatt.pdf"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir));
}

// A disk that fills up halfway (here a file size limit): the write fails, says so, and the
// old file is as it was.
TEST(WholeFile, AFailingWriteLeavesTheOldFile) {
  const std::string dir = testing_support::tempDir(), path = dir + "/blatt.pdf";
  testing_support::writeFile(path, "the old sheets");
  EXPECT_EXIT(writeWithLittleRoom(path), ::testing::ExitedWithCode(3),
              "blatt.pdf lässt sich nicht schreiben");
  EXPECT_EQ(testing_support::readFile(path), "the old sheets");
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"blatt.pdf"});
}

// Run by the test below, in a process of its own under strace (where the leak checker of a
// sanitizer build cannot run).
TEST(WholeFile, DISABLED_WriteForTheTrace) {
  const char* path = std::getenv("SHEETS_TRACED_PATH");
  ASSERT_NE(path, nullptr);
  std::string error;
  ASSERT_TRUE(sheets::writeWorksheets(kSheets, path, error)) << error;
}

// The temporary file is on the disk before it takes the name, and the name once it has it.
TEST(WholeFile, TheFileAndItsFolderReachTheDiskAroundTheRename) {
  const std::string dir = testing_support::tempDir(), path = dir + "/blatt.pdf";
  const std::string log = testing_support::tempDir() + "/trace";
  const auto r = testing_support::runProcess(
      "/usr/bin/strace",
      {"-f", "-qq", "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2", "-o", log,
       fs::read_symlink("/proc/self/exe").string(),
       "--gtest_filter=WholeFile.DISABLED_WriteForTheTrace", "--gtest_also_run_disabled_tests"},
      {{"SHEETS_TRACED_PATH", path}, testing_support::asanOptions("detect_leaks=0")});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  const std::regex openedTemp("openat\\(AT_FDCWD, \"(" + dir +
                              "/\\.blatt\\.pdf\\.\\w+)\", .*O_CREAT.*\\) = (\\d+)");
  const std::regex openedFolder("openat\\(AT_FDCWD, \"" + dir + "\", .*O_DIRECTORY.*\\) = (\\d+)");
  const std::regex synced("fsync\\((\\d+)\\) += 0");
  const std::regex renamed("rename\\(\"(.*)\", \"" + path + "\"\\) += 0");
  std::string temp, tempFd, folderFd;
  bool tempSynced = false, renamedInPlace = false, folderSynced = false;
  for (const std::string& line : testing_support::splitText(testing_support::readFile(log), '\n')) {
    std::smatch m;
    if (std::regex_search(line, m, openedTemp)) {
      temp = m[1];
      tempFd = m[2];
    } else if (std::regex_search(line, m, openedFolder)) {
      folderFd = renamedInPlace ? m[1].str() : "";
    } else if (std::regex_search(line, m, synced)) {
      tempSynced = tempSynced || (!renamedInPlace && m[1] == tempFd);
      folderSynced = folderSynced || (!folderFd.empty() && m[1] == folderFd);
    } else if (std::regex_search(line, m, renamed)) {
      EXPECT_EQ(m[1], temp);
      EXPECT_TRUE(tempSynced) << "renamed before its content reached the disk";
      renamedInPlace = true;
    }
  }
  EXPECT_TRUE(renamedInPlace);
  EXPECT_TRUE(folderSynced) << "the folder is not synced after the rename";
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"blatt.pdf"});
}
