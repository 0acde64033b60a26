// cmake --install into a temporary prefix: every desktop entry names a program and an icon that
// were installed and opens a window of its class, desktop-file-validate and appstreamcli accept
// the files, every program has a man page that says what its --help says, its help names the
// installed guide, and the guide is a web page with all its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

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
  const std::set<std::string> textPrograms = {"mathe", "computerguess100", "computerguess1000",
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
                                             "playerguess100", "playerguess1000"}));
  for (const char* font : {"triplex.jhf", "small.jhf", "sans.jhf"})
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share/wobbel/fonts" / font)) << font;
}

// A from-source install is undone with "xargs rm < install_manifest.txt": the manifest lists
// every file the install made, the man pages too. Installed here as a component of its own, so
// that the manifest (install_manifest_Unspecified.txt) is this test's alone.
TEST(Install, TheManifestListsEveryFileInstalled) {
  const fs::path dir = fs::path(testing_support::tempDir()) / "prefix";
  const std::string build = std::getenv("WOBBEL_BUILD_DIR");
  const auto r = runProcess(
      CMAKE_COMMAND_PATH,
      {"--install", build, "--prefix", dir.string(), "--component", "Unspecified"}, {}, 120000);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto listed = testing_support::splitText(
      testing_support::readFile(build + "/install_manifest_Unspecified.txt"), '\n');
  const std::set<std::string> manifest(listed.begin(), listed.end());
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_directory()) continue;
    EXPECT_TRUE(manifest.count(e.path().string())) << e.path();
    ++files;
  }
  EXPECT_TRUE(manifest.count((dir / "share/man/man1/mathe.1").string()));
  EXPECT_GT(files, 40);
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

std::vector<std::string> programs() {
  std::vector<std::string> out;
  for (const auto& p : testing_support::splitText(WOBBEL_PROGRAMS, ','))
    out.push_back(fs::path(p).filename().string());
  return out;
}

// Where a program is installed: on PATH, or in the folder of helpers.
fs::path installed(const std::string& program) {
  const auto helpers = testing_support::splitText(HELPER_PROGRAMS, ',');
  const bool helper = std::find(helpers.begin(), helpers.end(), program) != helpers.end();
  return prefix() / (helper ? HELPER_DIR : "bin") / program;
}

// setup is no command of its own: it works beside a SETUP.INF, where the installed diskpack
// puts it when it lays out the disks of a script.
TEST(Install, SetupIsNotOnPathButOnTheDisksDiskpackLaysOut) {
  EXPECT_FALSE(fs::exists(prefix() / "bin/setup"));
  const fs::path dir = testing_support::tempDir();
  std::ofstream(dir / "PROG") << "Programm";
  std::ofstream(dir / "SETUP.INF") << "[FILES]\r\n1:PROG, Programm\r\n";
  const auto r = runProcess((prefix() / "bin/diskpack").string(),
                            {"disks", (dir / "SETUP.INF").string(), (dir / "out").string()}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(testing_support::readFile((dir / "out/DISK1/setup").string()),
            testing_support::readFile(installed("setup").string()));
  EXPECT_EQ(testing_support::readFile((dir / "out/DISK1/PROG").string()), "Programm");
}

fs::path installedGuide() { return prefix() / "share/doc/wobbel/guide.html"; }

// The newest entry of the changelog: "## 1.0.0 – 2026-12-24".
std::vector<std::string> newestRelease() {
  const std::string changelog =
      testing_support::readFile(std::string(SOURCE_DIR) + "/CHANGELOG.md");
  const std::size_t heading = changelog.find("\n## ");
  return testing_support::splitText(
      changelog.substr(heading + 4, changelog.find('\n', heading + 1) - heading - 4), ' ');
}
std::string version() { return newestRelease().front(); }
std::string releaseDate() { return newestRelease().back(); }

std::string upperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The terms of --help's items: "  TERM  what it means".
std::vector<std::string> helpTerms(const std::string& help) {
  std::vector<std::string> terms;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
      terms.push_back(line.substr(2, line.find("  ", 2) - 2));
  return terms;
}

TEST(Install, HelpNamesTheInstalledGuide) {
  for (const auto& program : programs()) {
    const auto r = runProcess(installed(program).string(), {"--help"}, {});
    EXPECT_EQ(r.exitCode, 0) << program;
    EXPECT_TRUE(r.out.ends_with("\nWeitere Hilfe: " + installedGuide().string() + "\n"))
        << program << ":\n"
        << r.out;
  }
  EXPECT_TRUE(fs::is_regular_file(installedGuide()));
}

TEST(Install, EveryProgramHasAManPageSayingWhatItsHelpSays) {
  if (!have("man")) GTEST_SKIP() << "man is not installed";
  for (const auto& program : programs()) {
    const fs::path page = prefix() / "share/man/man1" / (program + ".1");
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    // Wide enough that no term is broken; man's warnings go to standard error.
    const auto shown = runProcess(
        "/bin/sh", {"-c", "MANWIDTH=300 man --warnings -E UTF-8 -l \"$0\"", page.string()}, {});
    EXPECT_EQ(shown.exitCode, 0) << program << shown.err;
    EXPECT_EQ(shown.err, "") << program;
    // Every item, a setting's as well as an exit code's, is a bold term with its text after it.
    const auto lines = testing_support::splitText(testing_support::readFile(page.string()), '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != ".TP") continue;
      ASSERT_LT(i + 2, lines.size()) << program;
      EXPECT_EQ(lines[i + 1].rfind("\\fB", 0), 0u) << program << ": " << lines[i + 1];
      EXPECT_TRUE(!lines[i + 2].empty() && lines[i + 2][0] != '.')
          << program << ": no text for " << lines[i + 1];
    }
    // The page is dated to the suite's version.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        ".TH " + upperAscii(program) + " 1 \"" + releaseDate() + "\" \"wobbel " +
                            version() + "\" \"Dr. Wobbel\""),
              lines.end())
        << program;
    const auto help = runProcess(installed(program).string(), {"--help"}, {});
    const std::vector<std::string> terms = helpTerms(help.out);
    EXPECT_GE(terms.size(), 3u) << program;
    for (const auto& term : terms) EXPECT_NE(shown.out.find(term), std::string::npos) << term;
    const std::string usage = help.out.substr(8, help.out.find('\n') - 8);  // after "Aufruf: "
    EXPECT_NE(shown.out.find(usage), std::string::npos) << program << ": " << usage;
    EXPECT_NE(shown.out.find(program + " - Dr. Wobbel"), std::string::npos) << program;
    EXPECT_NE(shown.out.find("Weitere Hilfe: " + installedGuide().string()), std::string::npos)
        << program;
  }
}

// Every link to a section, within a page, between the installed pages and from the README to
// them, leads to a heading of that id.
TEST(Install, EveryLinkToASectionLeadsToItsHeading) {
  const fs::path docs = installedGuide().parent_path();
  const auto ids = [&](const std::string& page) {
    const std::string html = testing_support::readFile((docs / page).string());
    const std::regex id(R"re(<h[1-6] id="([^"]+)">)re");
    std::set<std::string> out;
    for (std::sregex_iterator it(html.begin(), html.end(), id), end; it != end; ++it)
      out.insert((*it)[1]);
    EXPECT_GE(out.size(), 5u) << page;
    return out;
  };
  // A browser reads "#das-men%C3%BC-mathe" as "#das-menü-mathe".
  const auto decoded = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  int links = 0;
  // Group 1 the page's name (empty: the same page), group 2 the section.
  const auto check = [&](const std::string& from, const std::string& text, const std::regex& link,
                         const std::string& suffix) {
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      const std::string page = (*it)[1].length() ? (*it)[1].str() + suffix : from;
      const std::string section = decoded((*it)[2]);
      EXPECT_TRUE(ids(page).count(section)) << from << " links to " << page << "#" << section;
      ++links;
    }
  };
  for (const char* page : {"guide.html", "settings.html"})
    check(page, testing_support::readFile((docs / page).string()),
          std::regex(R"re(href="((?:guide|settings)\.html)?#([^"]+)")re"), "");
  check("README.md", testing_support::readFile(std::string(SOURCE_DIR) + "/README.md"),
        std::regex(R"re(\(docs/(guide|settings)\.md#([^)]+)\))re"), ".html");
  EXPECT_GE(links, 25);
}

TEST(Install, TheGuideIsAWebPageWithEveryPicture) {
  const std::string html = testing_support::readFile(installedGuide().string());
  const std::string markdown =
      testing_support::readFile(std::string(SOURCE_DIR) + "/docs/guide.md");
  const auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
      ++n;
    return n;
  };
  // Every picture and every link to a page of its own is there.
  const std::regex reference(R"re((src|href)="([^"#:]+)")re");
  int pictures = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
    EXPECT_TRUE(fs::is_regular_file(installedGuide().parent_path() / (*it)[2].str())) << (*it)[2];
    pictures += (*it)[1] == "src";
  }
  EXPECT_EQ(pictures, count(markdown, "](images/"));
  // Every table is a table, and nothing was dropped as raw HTML.
  EXPECT_EQ(count(html, "<table>"), count(markdown, "\n|---"));
  EXPECT_EQ(count(html, "\n|"), 0);
  EXPECT_EQ(count(html, "raw HTML omitted"), 0);
  EXPECT_NE(html.find("<code>&lt;</code>"), std::string::npos);
  EXPECT_NE(html.find("<title>Dr. Wobbel"), std::string::npos);
}

}  // namespace
