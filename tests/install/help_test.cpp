// --help and --version answer on standard output and leave before the platform starts: no
// screen, no trace file. The help lists what the program reads and every way it can end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/runtime/build_info.h"
#include "tests/support/run_process.h"
#include "tools/manpage/man_page.h"

using testing_support::builtProgram;
using testing_support::runProcess;

namespace {

std::string nameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The programs built, or only those with a screen (all but diskpack).
std::vector<std::string> programs(bool screenOnly = false) {
  std::vector<std::string> out;
  std::istringstream list(WOBBEL_PROGRAMS);
  for (std::string p; std::getline(list, p, ',');)
    if (!screenOnly || nameOf(p) != "diskpack") out.push_back(p);
  return out;
}

class CommandLine : public ::testing::TestWithParam<std::string> {
 protected:
  std::string name() const { return nameOf(GetParam()); }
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
  EXPECT_NE(r.out.find("Rückgabewerte:\n  0    "), std::string::npos) << r.out;
  if (name() != "diskpack") {
    EXPECT_NE(r.out.find("PC_VIDEO="), std::string::npos) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(trace_));
}

// The settings a program reads and the codes it can end with, as its --help lists them.
struct Listed {
  std::set<std::string> settings;
  std::set<int> exitCodes;
};

Listed listed(const std::string& help) {
  Listed out;
  std::istringstream in(help);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != ' ') section = line;
    if (section.rfind("Einstellungen", 0) == 0 && line.rfind("  PC_", 0) == 0)
      out.settings.insert(line.substr(2, line.find('=') - 2));
    const auto digit = line.find_first_not_of(' ');
    if (section == "Rückgabewerte:" && digit != std::string::npos && std::isdigit(line[digit]))
      out.exitCodes.insert(std::atoi(line.c_str()));
  }
  return out;
}

TEST_P(CommandLine, HelpListsTheSettingsReadAndEveryExitCode) {
  const std::set<std::string> screen = {"PC_VIDEO",    "PC_KEYS",  "PC_CLOCK",     "PC_TRACE",
                                        "PC_SNAPSHOT", "PC_SCALE", "PC_FULLSCREEN"};
  const auto plus = [&](std::set<std::string> more) {
    more.insert(screen.begin(), screen.end());
    return more;
  };
  const std::set<int> ends = {0, 1, 2, 3, 129, 130, 143};
  // a report that failed; an installation that failed
  const std::set<int> plusFour = {0, 1, 2, 3, 4, 129, 130, 143};
  // and a class the school server would not join
  const std::set<int> plusJoin = {0, 1, 2, 3, 4, 5, 6, 129, 130, 143};
  const std::map<std::string, Listed> expected = {
      {"trainer", {plus({"PC_AUDIO", "PC_LPT1", "PC_LERNSTAND", "PC_CHILD"}), ends}},
      // mathe passes them on to the programs it starts
      {"mathe", {plus({"PC_AUDIO", "PC_LPT1", "PC_LERNSTAND", "PC_CHILD"}), plusJoin}},
      {"clockhands", {plus({"PC_AUDIO", "PC_LERNSTAND", "PC_CHILD"}), ends}},
      {"clockset", {plus({"PC_AUDIO"}), ends}},
      {"clockread", {plus({"PC_AUDIO"}), ends}},
      {"computerguess100", {plus({"PC_AUDIO", "PC_LERNSTAND", "PC_CHILD"}), ends}},
      {"computerguess1000", {plus({"PC_AUDIO", "PC_LERNSTAND", "PC_CHILD"}), ends}},
      {"playerguess100", {plus({"PC_AUDIO", "PC_LERNSTAND", "PC_CHILD"}), ends}},
      {"playerguess1000", {plus({"PC_AUDIO", "PC_LERNSTAND", "PC_CHILD"}), ends}},
      {"setup", {plus({"PC_DRIVES"}), plusFour}},
      {"diskpack", {{}, {0, 1, 2}}},
  };
  const auto r = run("--help");
  ASSERT_EQ(expected.count(name()), 1u) << name();
  const Listed got = listed(r.out), want = expected.at(name());
  EXPECT_EQ(got.settings, want.settings) << r.out;
  EXPECT_EQ(got.exitCodes, want.exitCodes) << r.out;
  // Run from the build tree, the guide is the one in the sources.
  EXPECT_NE(r.out.find("\nWeitere Hilfe: docs/guide.md in den Quellen\n"), std::string::npos)
      << r.out;
}

// The man page is made from this text: the generator must part every item into term and text.
TEST_P(CommandLine, HelpBecomesAManPage) {
  const auto r = run("--help");
  EXPECT_NO_THROW(manpage::fromHelp(name(), "wobbel", "2026-12-24", r.out, "guide")) << r.out;
}

TEST_P(CommandLine, VersionIsOneLine) {
  const auto r = run("--version");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, name() + " " + std::string(pc::kSuiteVersion) + "\n");
  EXPECT_FALSE(std::filesystem::exists(trace_));
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, CommandLine, ::testing::ValuesIn(programs()),
                         [](const auto& p) { return nameOf(p.param); });

class ScreenProgram : public CommandLine {};

// Exit code 1 as the help says: without a terminal on standard input, with the reason.
TEST_P(ScreenProgram, WithoutATerminalEndsWithOneAndSaysWhy) {
  std::vector<std::string> args;
  if (name() == "trainer") args.push_back("203");
  const auto r =
      runProcess(builtProgram(GetParam()), args, {{"PC_VIDEO", "terminal"}, {"TERM", "xterm"}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.rfind(name() + ": Kein Terminal: ", 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ScreenProgram, ::testing::ValuesIn(programs(true)),
                         [](const auto& p) { return nameOf(p.param); });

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
