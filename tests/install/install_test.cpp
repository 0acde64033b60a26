// cmake --install into a temporary prefix: every desktop entry names a program and an icon that
// were installed and opens a window of its class, the programs' help names the installed guide,
// and desktop-file-validate and appstreamcli accept the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using testing_support::runProcess;

namespace {

const fs::path& prefix() {
  static const fs::path p = [] {
    fs::path dir = fs::path(testing_support::tempDir()) / "prefix";
    const auto r = runProcess(
        CMAKE_COMMAND_PATH,
        {"--install", std::getenv("WOBBEL_BUILD_DIR"), "--prefix", dir.string()}, {}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return dir;
  }();
  return p;
}

std::map<std::string, std::string> desktopKeys(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::vector<fs::path> desktopFiles() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(prefix() / "share/applications"))
    out.push_back(e.path());
  return out;
}

bool have(const std::string& tool) {
  return runProcess("/bin/sh", {"-c", "command -v " + tool}, {}).exitCode == 0;
}

// The program an Exec line starts, past "env" and its settings.
std::string programOf(const std::string& execLine) {
  for (const std::string& word : testing_support::splitText(execLine, ' '))
    if (word != "env" && word.find('=') == std::string::npos) return word;
  return {};
}

TEST(Install, EveryEntryNamesAnInstalledProgramAndIcon) {
  const std::set<std::string> textPrograms = {
      "mathe",          "setup",          "computerguess100", "computerguess1000",
      "playerguess100", "playerguess1000"};
  std::set<std::string> programs;
  for (const fs::path& file : desktopFiles()) {
    auto keys = desktopKeys(file);
    const std::string exec = programOf(keys["Exec"]);
    programs.insert(exec);
    const fs::path bin = prefix() / "bin" / exec;
    EXPECT_TRUE(fs::is_regular_file(bin)) << file << " names " << bin;
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share/icons/hicolor/scalable/apps" /
                                    (keys["Icon"] + ".svg")))
        << file;
    EXPECT_EQ(file.filename().string(), keys["Icon"] + ".desktop");
    EXPECT_EQ(keys["StartupWMClass"], keys["Icon"]) << file;
    // A terminal opens smaller than the text page: the text programs open their own window.
    EXPECT_EQ(keys["Terminal"], "false") << file;
    if (textPrograms.count(exec)) {
      EXPECT_EQ(keys["Exec"].rfind("env PC_VIDEO=window " + exec, 0), 0u) << file;
    }
  }
  EXPECT_EQ(programs, (std::set<std::string>{"mathe", "trainer", "clockhands", "clockset",
                                             "clockread", "computerguess100", "computerguess1000",
                                             "playerguess100", "playerguess1000", "setup"}));
  for (const char* font : {"triplex.jhf", "small.jhf", "sans.jhf"})
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share/wobbel/fonts" / font)) << font;
}

TEST(Install, HelpNamesTheInstalledGuide) {
  const fs::path guide = prefix() / "share/doc/wobbel/guide.md";
  ASSERT_TRUE(fs::is_regular_file(guide));
  for (const char* program : {"mathe", "trainer", "computerguess100", "setup", "diskpack"}) {
    const auto r = runProcess((prefix() / "bin" / program).string(), {"--help"}, {});
    EXPECT_EQ(r.exitCode, 0) << program;
    EXPECT_NE(r.out.find("\nWeitere Hilfe: " + guide.string() + "\n"), std::string::npos) << r.out;
  }
}

TEST(Install, TheMetainfoLaunchesInstalledEntries) {
  const fs::path metainfo = prefix() / "share/metainfo/de.drwobbel.mathe.metainfo.xml";
  const std::string xml = testing_support::readFile(metainfo.string());
  std::size_t at = 0;
  int launchables = 0;
  const std::string open = "<launchable type=\"desktop-id\">";
  while ((at = xml.find(open, at)) != std::string::npos) {
    at += open.size();
    const std::string id = xml.substr(at, xml.find('<', at) - at);
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share/applications" / id)) << id;
    ++launchables;
  }
  EXPECT_EQ(launchables, 8);
}

// Each entry started as the desktop starts it, on an X server of its own: its window appears
// with the entry's StartupWMClass as its class, so that a dock groups the two.
TEST(Install, EveryEntryOpensAWindowOfItsClass) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is missing";
  const std::string dir = testing_support::tempDir();
  // Xvfb picks a free display itself and names it once it takes connections; it stays up
  // between the programs instead of resetting when the last one goes.
  std::string script = "mkfifo " + dir + "/display\n" +
                       "Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>" + dir +
                       "/display 2>/dev/null & xvfb=$!\n" + "read -r n < " + dir +
                       "/display\nexport DISPLAY=:$n\nfailed=0\n";
  std::string search;
  for (const fs::path& file : desktopFiles()) {
    auto keys = desktopKeys(file);
    script += keys["Exec"] + " & pids=\"$pids $!\"\n";
    search += "timeout 20 xdotool search --sync --class '^" + keys["StartupWMClass"] +
              "$' >/dev/null || { echo 'no window of class " + keys["StartupWMClass"] +
              "'; failed=1; }\n";
  }
  script += search + "kill $pids $xvfb\nexit $failed\n";
  const auto r = runProcess("/bin/sh", {"-c", script},
                            {{"PATH", (prefix() / "bin").string() + ":" + std::getenv("PATH")},
                             {"PC_AUDIO", "off"},
                             {"PC_LPT1", "file:/dev/null"}},
                            120000);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(Install, DesktopEntriesPassDesktopFileValidate) {
  if (!have("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
  for (const fs::path& file : desktopFiles()) {
    const auto r = runProcess("/bin/sh", {"-c", "desktop-file-validate \"$0\"", file.string()}, {});
    EXPECT_EQ(r.exitCode, 0) << file << r.out << r.err;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  }
}

TEST(Install, MetainfoPassesAppstreamcli) {
  if (!have("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
  const fs::path metainfo = prefix() / "share/metainfo/de.drwobbel.mathe.metainfo.xml";
  const auto r = runProcess(
      "/bin/sh", {"-c", "appstreamcli validate --no-net --pedantic \"$0\"", metainfo.string()}, {});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
