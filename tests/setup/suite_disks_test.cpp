// The suite's own installation disks, installed as the guide tells a parent to.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/script.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using testing_support::readFile;

namespace {

bool hasText(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// Runs the real setup from DISK1 with all its keys queued beforehand, then checks the screens it
// showed, the files it left and the space the script asks for. A: is the folder holding all the
// disks, so a disk is changed by typing another directory.
TEST(SuiteDisks, InstallAsTheGuideSaysAndAskForTheSpaceTheyTake) {
  const std::string disks = testing_support::builtProgram("disks");
  if (!fs::exists(disks + "/DISK1/SETUP.INF"))
    GTEST_SKIP() << "the installation disks are not laid out in this build";
  const std::string root = fs::canonical(testing_support::tempDir()).string();
  const std::string c = root + "/c";
  fs::create_directories(c);
  // Each request shows where the next disk is, with the last disk's directory to type over.
  struct Request {
    const char* shown;
    const char* typed;
  };
  const Request requests[] = {
      {"Diskette 2 (A:\\DISK2\\)", "A:\\DISK2\\"},
      {"Diskette 3 (A:\\DISK3\\)", "A:\\DISK3\\"},
  };
  // The order must match the dialogs: welcome and target, then for each request a snapshot before
  // the typing, so that it still shows the directory offered, and last the closing box.
  std::string keys = "{Enter}{Enter}";
  for (std::size_t i = 0; i < std::size(requests); ++i)
    keys += "{snap " + root + "/disk" + std::to_string(i) + ".txt}" + requests[i].typed + "{Enter}";
  keys += "{Enter}";
  const auto r = testing_support::runProcess(
      disks + "/DISK1/setup", {},
      {{"PC_VIDEO", "headless"}, {"PC_DRIVES", "A=" + disks + ";C=" + c}, {"PC_KEYS", keys}},
      60000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, c + "/WOBBEL\n");
  // Paired with requests by index: the request for disk 2 still offers A:\DISK1\.
  const std::string previous[] = {"A:\\DISK1\\", "A:\\DISK2\\"};
  for (std::size_t i = 0; i < std::size(requests); ++i) {
    const std::string s = readFile(root + "/disk" + std::to_string(i) + ".txt");
    EXPECT_TRUE(hasText(s, requests[i].shown)) << s;
    EXPECT_TRUE(hasText(s, "Verzeichnis an:")) << s;
    EXPECT_TRUE(hasText(s, previous[i])) << "the last disk's directory\n" << s;
  }

  // Every file of the script is there; together they take about what the script asks for.
  const auto script = setup::SetupScript::fromText(readFile(disks + "/DISK1/SETUP.INF"));
  std::size_t listed = 0;
  script.forEachSectionLine("FILES", [&](const std::string& line) {
    std::string rest = line;
    // Drops the disk number, so that 1:A.EXE, Programm leaves A.EXE as the next field.
    setup::takeField(rest, ':');
    const std::string name = setup::takeField(rest, ',');
    EXPECT_TRUE(fs::is_regular_file(c + "/WOBBEL/" + name)) << name;
    ++listed;
  });
  // Catches a walk that ends early or finds no section, where the checks inside it would not run.
  EXPECT_EQ(listed, 12u);
  // Each file is rounded up to whole 4 KB blocks: 1 byte counts as 4, 4097 bytes as 8. The
  // division has to come before the multiplication. All of C: is counted, not just the target
  // folder.
  std::uintmax_t usedKb = 0;
  for (const auto& e : fs::recursive_directory_iterator(c))
    if (e.is_regular_file()) usedKb += (e.file_size() + 4095) / 4096 * 4;
  // A missing or malformed NEEDSPACE becomes 0 and fails the next check. With 100 KB used, 100 to
  // 150 passes.
  const auto needKb = static_cast<std::uintmax_t>(script.scriptNumber("SETUP", "NEEDSPACE", 0));
  EXPECT_GE(needKb, usedKb) << "NEEDSPACE is less than the files take";
  EXPECT_LE(needKb, usedKb * 3 / 2) << "NEEDSPACE asks for far more than the files take";
}

}  // namespace
