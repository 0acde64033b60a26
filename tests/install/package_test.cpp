// The Debian package scripts/package made from this build: what it holds, its control fields and
// lintian's verdict, and the programs run from the package unpacked into a temporary root.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "platform/runtime/build_info.h"
#include "tests/install/package_support.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using package_support::shell;
using testing_support::runProcess;

namespace {

const std::string kVersion(pc::kSuiteVersion);

std::vector<std::string> programs() {
  std::vector<std::string> out;
  for (const auto& p : testing_support::splitText(WOBBEL_PROGRAMS, ','))
    out.push_back(fs::path(p).filename().string());
  return out;
}

// Where the package puts a program: on PATH, or in the folder of helpers.
std::string installed(const std::string& program) {
  const auto helpers = testing_support::splitText(HELPER_PROGRAMS, ',');
  const bool helper = std::find(helpers.begin(), helpers.end(), program) != helpers.end();
  return "usr/" + std::string(helper ? HELPER_DIR : "bin") + "/" + program;
}

const std::string& deb() {
  static const std::string path = package_support::deb("wobbel");
  return path;
}

// The package unpacked, once per test process.
const fs::path& root() {
  static const fs::path dir = package_support::unpacked(deb());
  return dir;
}

std::string field(const std::string& name) { return package_support::field(deb(), name); }

TEST(Package, HoldsEverythingTheSuiteInstalls) {
  const std::set<std::string> files = package_support::files(deb());
  std::set<std::string> expected = {
      "usr/share/wobbel/fonts/triplex.jhf",    "usr/share/wobbel/fonts/small.jhf",
      "usr/share/wobbel/fonts/sans.jhf",       "usr/share/metainfo/de.drwobbel.mathe.metainfo.xml",
      "usr/share/doc/wobbel/guide.html",       "usr/share/doc/wobbel/settings.html",
      "usr/share/doc/wobbel/was-ist-neu.html", "usr/share/doc/wobbel/copyright",
      "usr/share/doc/wobbel/changelog.gz",     "usr/share/doc-base/wobbel-guide"};
  for (const auto& program : programs()) {
    expected.insert(installed(program));
    expected.insert("usr/share/man/man1/" + program + ".1.gz");
  }
  // setup works only beside a SETUP.INF: diskpack puts it there.
  EXPECT_EQ(installed("setup"), "usr/libexec/wobbel/setup");
  EXPECT_FALSE(files.count("usr/bin/setup"));
  // An entry and an icon for each icon of the sources.
  int icons = 0;
  for (const auto& icon : fs::directory_iterator(std::string(SOURCE_DIR) + "/desktop/icons")) {
    expected.insert("usr/share/icons/hicolor/scalable/apps/" + icon.path().filename().string());
    expected.insert("usr/share/applications/" + icon.path().stem().string() + ".desktop");
    ++icons;
  }
  EXPECT_EQ(icons, 9);
  for (const auto& picture : fs::directory_iterator(std::string(SOURCE_DIR) + "/docs/images"))
    expected.insert("usr/share/doc/wobbel/images/" + picture.path().filename().string());
  for (const auto& file : expected) EXPECT_TRUE(files.count(file)) << file;
  for (const auto& file : files) {
    EXPECT_EQ(file.rfind("usr/", 0), 0u) << file;
    // The school's server is a package of its own: a family's computer gets none of it.
    EXPECT_EQ(file.find("klassenzimmer"), std::string::npos) << file;
    EXPECT_NE(file.rfind("usr/share/wobbel/web/", 0), 0u) << file;
  }
}

// The AppStream metainfo's <provides> names exactly the programs the package puts on PATH
// (software centres offer to run them from there).
TEST(Package, TheMetainfoProvidesTheProgramsOnPath) {
  const std::string xml = testing_support::readFile(
      (root() / "usr/share/metainfo/de.drwobbel.mathe.metainfo.xml").string());
  std::set<std::string> provided, onPath;
  const std::regex binary("<binary>([^<]*)</binary>");
  for (std::sregex_iterator m(xml.begin(), xml.end(), binary), end; m != end; ++m)
    provided.insert((*m)[1]);
  for (const auto& file : package_support::files(deb()))
    if (file.rfind("usr/bin/", 0) == 0) onPath.insert(file.substr(8));
  EXPECT_EQ(provided, onPath);
  EXPECT_TRUE(onPath.count("mathe") && onPath.count("diskpack")) << xml;
}

TEST(Package, ControlNamesTheSuiteAndOnlyRuntimeLibraries) {
  EXPECT_EQ(field("Package"), "wobbel\n");
  EXPECT_EQ(field("Version"), kVersion + "\n");
  EXPECT_EQ(field("Section"), "education\n");
  EXPECT_EQ(field("Priority"), "optional\n");
  EXPECT_NE(field("Maintainer").find('@'), std::string::npos);
  const std::string depends = field("Depends");
  // The programs sync a linked child's record with the school's server (HTTP, libsodium); the
  // server's own database and announcement libraries stay in its package.
  for (const char* library : {"libc6", "libsdl2-2.0-0", "libncursesw6", "libpng16-16", "libcairo2",
                              "libcpp-httplib", "libsodium"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  for (const char* tool :
       {"-dev", "gtest", "cmake", "cmark", "node", "lintian", "clang", "libpq", "avahi"})
    EXPECT_EQ(depends.find(tool), std::string::npos) << tool << " in " << depends;
  const std::string description = field("Description");
  EXPECT_NE(description.find("primary school"), std::string::npos) << description;
  EXPECT_NE(description.find("Grundschule"), std::string::npos) << description;
}

// The package says what dpkg-gencontrol counts, whatever file system it was made on.
TEST(Package, InstalledSizeIsWhatDpkgGencontrolCounts) {
  EXPECT_EQ(field("Installed-Size"), package_support::installedSizeCounted(deb(), "wobbel"));
}

TEST(Package, LintianFindsNoErrorsOrWarnings) {
  const auto r = shell("lintian --fail-on error,warning \"$0\"", {deb()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(UnpackedPackage, EveryProgramAnswersTheSuiteVersion) {
  for (const auto& program : programs()) {
    const auto r = runProcess((root() / installed(program)).string(), {"--version"}, {});
    EXPECT_EQ(r.exitCode, 0) << program << r.err;
    EXPECT_EQ(r.out, program + " " + kVersion + "\n");
  }
}

TEST(UnpackedPackage, TrainerRunsTopic203Headless) {
  // At this moment the first task is 2 + 3: 5 is counted as solved.
  const std::string trace = testing_support::tempDir() + "/trace";
  const auto r = runProcess((root() / "usr/bin/trainer").string(), {"203"},
                            {{"PC_VIDEO", "headless"},
                             {"PC_AUDIO", "off"},
                             {"PC_CLOCK", "2024-03-04T10:00:00"},
                             {"PC_KEYS", "{wait 3000}5{Enter}{wait 800}{Esc}"},
                             {"PC_TRACE", trace}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> texts;
  for (const auto& f : testing_support::readTrace(trace))
    if (f[0] == "text") texts.push_back(f.back());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Plus-Aufgaben bis zur 6"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "2 + 3 = "), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Der Computer lobt dich !"), texts.end());
}

TEST(UnpackedPackage, ClocksFindTheirInstalledFonts) {
  // Started from a directory without fonts, each clock runs and says nothing on standard error:
  // it loaded the fonts of the package.
  const std::string elsewhere = testing_support::tempDir();
  for (const auto& [clock, keys] :
       std::map<std::string, std::string>{{"clockhands", " {wait 1000}{Esc}"},
                                          {"clockset", "7{Enter}30{Enter} {wait 1000}{Esc}"},
                                          {"clockread", "{wait 1000}x"}}) {
    const auto r = runProcess(
        "/bin/sh",
        {"-c", "cd \"$0\" && exec \"$1\"", elsewhere, (root() / "usr/bin" / clock).string()},
        {{"PC_VIDEO", "headless"},
         {"PC_AUDIO", "off"},
         {"PC_CLOCK", "2024-03-04T10:00:00"},
         {"PC_KEYS", keys}});
    EXPECT_EQ(r.exitCode, 0) << clock << r.err;
    EXPECT_EQ(r.err, "") << clock;
  }
}

// The web edition's downloads beside the package: the site, unpacked from its zip, has every
// file the page loads and names the suite's version; the single page carries the module.
TEST(WebDownloads, TheSiteAndTheSinglePageOfThisVersion) {
  const std::string base = std::string(PACKAGE_DIR) + "/wobbel-web-" + kVersion;
  const fs::path site = fs::path(testing_support::tempDir()) / "site";
  fs::create_directories(site);
  const auto r = shell("cd \"$0\" && cmake -E tar xf \"$1\"", {site.string(), base + ".zip"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* file : {"index.html", "page.js", "style.css", "sw.js", "manifest.webmanifest",
                           "icon.svg", "wobbel.js", "wobbel.wasm", "about.html"})
    EXPECT_TRUE(fs::is_regular_file(site / file)) << file;
  const std::string index = testing_support::readFile((site / "index.html").string());
  EXPECT_NE(index.find("Dr. Wobbel " + kVersion + "<"), std::string::npos) << index;
  const std::string single = testing_support::readFile(base + ".html");
  EXPECT_NE(single.find("Dr. Wobbel " + kVersion + "<"), std::string::npos);
  EXPECT_NE(single.find("WOBBEL_WASM=\"AGFzbQ"), std::string::npos) << "no module inlined";
  EXPECT_EQ(single.find("src=\"wobbel.js\""), std::string::npos);

  // The licence page, in the site and in the single page, linked from the page and kept by the
  // service worker: the version, the GPL whole, the notices the embedded fonts need.
  const std::string about = testing_support::readFile((site / "about.html").string());
  EXPECT_NE(index.find("<a id=\"about\" href=\"about.html\""), std::string::npos) << index;
  EXPECT_NE(testing_support::readFile((site / "sw.js").string()).find("'about.html'"),
            std::string::npos);
  EXPECT_NE(single.find("<a id=\"about\" href=\"#ueber\">"), std::string::npos);
  EXPECT_NE(single.find("<article id=\"ueber\">"), std::string::npos);
  for (const std::string& text : std::vector<std::string>{
           "<h1>Über Dr. Wobbel</h1>", "Dr. Wobbel " + kVersion + ":",
           "either version 2 of the License, or (at your option) any later", "Version 2, June 1991",
           "END OF TERMS AND CONDITIONS",
           "The Hershey Fonts were originally created by Dr.\n\t\t\tA. V. Hershey",
           "was originally created by\n\t\t\t\tJames Hurt", "default8x16", "Rich Felker"}) {
    EXPECT_NE(about.find(text), std::string::npos) << text;
    EXPECT_NE(single.find(text), std::string::npos) << text;
  }
}

// The zip's entries carry the day of the version and nothing of the machine that made it.
TEST(WebDownloads, TheZipIsStampedWithTheVersionsDay) {
  const auto r = shell(
      "python3 -c 'import sys, zipfile\n"
      "for e in zipfile.ZipFile(sys.argv[1]).infolist(): print(e.filename, *e.date_time[:3], "
      "oct(e.external_attr >> 16), e.extra.hex() or \"-\")' \"$0\"",
      {std::string(PACKAGE_DIR) + "/wobbel-web-" + kVersion + ".zip"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string changelog =
      testing_support::readFile(std::string(SOURCE_DIR) + "/CHANGELOG.md");
  const std::size_t dash = changelog.find(" – ", changelog.find("\n## " + kVersion));
  const auto day = testing_support::splitText(changelog.substr(dash + 5, 10), '-');
  ASSERT_EQ(day.size(), 3u);
  const auto entries = testing_support::splitText(r.out, '\n');
  EXPECT_GE(entries.size(), 9u) << r.out;
  for (const auto& entry : entries) {
    if (entry.empty()) continue;
    const auto fields = testing_support::splitText(entry, ' ');
    ASSERT_EQ(fields.size(), 6u) << entry;
    EXPECT_EQ(std::stoi(fields[1]), std::stoi(day[0])) << entry;
    EXPECT_EQ(std::stoi(fields[2]), std::stoi(day[1])) << entry;
    EXPECT_EQ(std::stoi(fields[3]), std::stoi(day[2])) << entry;
    EXPECT_EQ(fields[4], "0o100644") << entry;
    EXPECT_EQ(fields[5], "-") << "an extra field (times, owner): " << entry;
  }
}

}  // namespace
