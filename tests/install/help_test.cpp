// --help and --version answer on standard output and leave before the platform starts: no
// screen, no trace file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/runtime/build_info.h"
#include "tests/support/run_process.h"

using testing_support::builtProgram;
using testing_support::runProcess;

namespace {

std::vector<std::string> programs() {
  std::vector<std::string> out;
  std::istringstream list(WOBBEL_PROGRAMS);
  for (std::string p; std::getline(list, p, ',');) out.push_back(p);
  return out;
}

class CommandLine : public ::testing::TestWithParam<std::string> {
 protected:
  std::string name() const { return std::filesystem::path(GetParam()).filename().string(); }
  testing_support::ProcessResult run(const std::string& option) {
    // A window would fail without a display, a terminal without a tty: either shows up
    // as a non-zero exit, and the trace file as an opened platform.
    return runProcess(builtProgram(GetParam()), {option},
                      {{"PC_VIDEO", "window"}, {"DISPLAY", ""}, {"PC_TRACE", trace_}});
  }
  std::string trace_ = testing_support::tempDir() + "/trace";
};

TEST_P(CommandLine, HelpNamesUsageSettingsAndExitCodes) {
  const auto r = run("--help");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Aufruf: " + name(), 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Rückgabewerte:\n  0  "), std::string::npos) << r.out;
  if (name() != "diskpack") {
    EXPECT_NE(r.out.find("PC_VIDEO="), std::string::npos) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(trace_));
}

TEST_P(CommandLine, VersionIsOneLine) {
  const auto r = run("--version");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, name() + " " + std::string(pc::kSuiteVersion) + "\n");
  EXPECT_FALSE(std::filesystem::exists(trace_));
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, CommandLine, ::testing::ValuesIn(programs()),
                         [](const auto& p) {
                           return std::filesystem::path(p.param).filename().string();
                         });

// The version the programs give is the newest of the changelog, and the AppStream metainfo names
// it with the same date.
TEST(Version, ChangelogAndMetainfoNameTheSuiteVersion) {
  const std::string changelog =
      testing_support::readFile(std::string(SOURCE_DIR) + "/CHANGELOG.md");
  const std::size_t heading = changelog.find("\n## ");
  ASSERT_NE(heading, std::string::npos);
  // "## 1.0.0 – 2026-12-24"
  const std::size_t end = changelog.find('\n', heading + 1);
  std::istringstream words(changelog.substr(heading + 4, end - heading - 4));
  std::string version, dash, date;
  words >> version >> dash >> date;
  EXPECT_EQ(version, pc::kSuiteVersion);
  const std::string metainfo = testing_support::readFile(std::string(SOURCE_DIR) +
                                                         "/desktop/de.drwobbel.mathe.metainfo.xml");
  const std::size_t release = metainfo.find("<release ");
  ASSERT_NE(release, std::string::npos);
  EXPECT_EQ(metainfo.substr(release, metainfo.find('>', release) - release),
            "<release version=\"" + version + "\" date=\"" + date + "\"/");
}

}  // namespace
