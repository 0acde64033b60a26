// The school server's Debian package that scripts/package made from this build: what it holds,
// its control fields, lintian's verdict, its systemd unit, its installing script, and the server
// run from the package unpacked into a temporary root, serving the packaged web edition.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "platform/runtime/build_info.h"
#include "tests/install/package_support.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/klassenzimmer/sheets/worksheet_reading.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using package_support::shell;
using testing_support::runProcess;

namespace {

const std::string kPackage = "wobbel-klassenzimmer";
const std::string kUnit = "lib/systemd/system/klassenzimmer.service";
const std::string kSite = "usr/share/wobbel/web/";

const std::string& deb() {
  static const std::string path = package_support::deb(kPackage);
  return path;
}

const fs::path& root() {
  static const fs::path dir = package_support::unpacked(deb());
  return dir;
}

std::string field(const std::string& name) { return package_support::field(deb(), name); }

// The files of the web edition's zip beside the packages, which scripts/web made with the site.
std::set<std::string> siteFiles() {
  const std::string zip =
      std::string(PACKAGE_DIR) + "/wobbel-web-" + std::string(pc::kSuiteVersion) + ".zip";
  const auto r = shell(
      "python3 -c 'import sys, zipfile\n"
      "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)' \"$0\"",
      {zip});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> out;
  for (const auto& name : testing_support::splitText(r.out, '\n'))
    if (!name.empty() && name.back() != '/') out.insert(name);
  return out;
}

// The unit's "Key=value" lines by section, "Service.User" for User= in [Service]; a key given
// more than once keeps its values one per line.
std::map<std::string, std::string> unitKeys() {
  std::map<std::string, std::string> keys;
  std::string section;
  for (const auto& line :
       testing_support::splitText(testing_support::readFile((root() / kUnit).string()), '\n')) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string& value = keys[section + "." + line.substr(0, eq)];
    if (!value.empty()) value += '\n';
    value += line.substr(eq + 1);
  }
  return keys;
}

bool have(const std::string& tool) { return shell("command -v \"$0\"", {tool}).exitCode == 0; }

TEST(ServerPackage, HoldsTheServerItsUnitItsManPageAndTheSite) {
  const std::set<std::string> files = package_support::files(deb());
  std::set<std::string> expected = {
      "usr/bin/klassenzimmer", kUnit, "usr/share/man/man1/klassenzimmer.1.gz",
      "usr/share/doc/" + kPackage + "/copyright", "usr/share/doc/" + kPackage + "/changelog.gz"};
  const std::set<std::string> site = siteFiles();
  EXPECT_TRUE(site.count("index.html") && site.count("wobbel.wasm") && site.count("sw.js"));
  for (const auto& file : site) expected.insert(kSite + file);
  EXPECT_EQ(files, expected);
}

TEST(ServerPackage, ControlNamesTheServerAndItsRuntimeLibraries) {
  EXPECT_EQ(field("Package"), kPackage + "\n");
  EXPECT_EQ(field("Version"), std::string(pc::kSuiteVersion) + "\n");
  EXPECT_EQ(field("Section"), "education\n");
  const std::string depends = field("Depends");
  for (const char* library : {"libc6", "libcpp-httplib", "libpq5", "libsqlite3-0", "libsodium23",
                              "libavahi-client3", "adduser"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  for (const char* tool : {"-dev", "gtest", "cmake", "node", "emscripten", "@"})
    EXPECT_EQ(depends.find(tool), std::string::npos) << tool << " in " << depends;
  // A school's server is a box without a screen: no window, X, sound or terminal libraries.
  // (The worksheets' PDFs take cairo.)
  EXPECT_NE(depends.find("libcairo2"), std::string::npos) << depends;
  std::smatch desktop;
  EXPECT_FALSE(std::regex_search(
      depends, desktop, std::regex("(^|[,|] *)(libsdl|libx|libncurses|libtinfo|libasound)[^,|]*")))
      << desktop.str() << " in " << depends;
}

TEST(ServerPackage, InstalledSizeIsWhatDpkgGencontrolCounts) {
  EXPECT_EQ(field("Installed-Size"), package_support::installedSizeCounted(deb(), kPackage));
}

TEST(ServerPackage, LintianFindsNoErrorsOrWarnings) {
  const auto r = shell("lintian --fail-on error,warning \"$0\"", {deb()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// The man page is the server's --help, with the installed guide named.
TEST(ServerPackage, TheManPageSaysWhatTheHelpSays) {
  const auto help = runProcess((root() / "usr/bin/klassenzimmer").string(), {"--help"}, {});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  const auto page = shell("zcat \"$0\"", {(root() / "usr/share/man/man1/klassenzimmer.1.gz")});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  EXPECT_NE(page.out.find(".TH KLASSENZIMMER 1"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("/usr/share/doc/wobbel/guide.html"), std::string::npos);
  EXPECT_EQ(page.out.find("%WOBBEL_GUIDE%"), std::string::npos);
  // Each command and option of the help is an item of the page, its term in bold.
  const std::size_t from = help.out.find("Argumente:\n");
  ASSERT_NE(from, std::string::npos) << help.out;
  int items = 0;
  for (const auto& line : testing_support::splitText(
           help.out.substr(from, help.out.find("\n\n", from) - from), '\n')) {
    if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
    const std::string term = line.substr(2, line.find("  ", 2) - 2);
    const std::string bold = "\\fB" + std::regex_replace(term, std::regex("-"), "\\-") + "\\fR\n";
    EXPECT_NE(page.out.find(bold), std::string::npos) << bold;
    ++items;
  }
  EXPECT_GE(items, 10) << help.out;
  EXPECT_NE(page.out.find("\\fBpurge\\fR"), std::string::npos);
}

// What the service needs to work: its own user, its data where systemd makes the state
// directory (the only place it may write), a restart when it fails, started at boot.
TEST(ServerUnit, RunsAsItsOwnUserOnItsStateDirectory) {
  auto keys = unitKeys();
  EXPECT_EQ(keys["Service.User"], "klassenzimmer");
  EXPECT_EQ(keys["Service.Group"], "klassenzimmer");
  EXPECT_EQ(keys["Service.StateDirectory"], "klassenzimmer");
  EXPECT_EQ(keys["Service.ExecStart"],
            "/usr/bin/klassenzimmer serve --data /var/lib/klassenzimmer");
  EXPECT_EQ(keys["Service.Restart"], "on-failure");
  EXPECT_EQ(keys["Service.ProtectSystem"], "strict");
  EXPECT_EQ(keys["Install.WantedBy"], "multi-user.target");
  EXPECT_EQ(keys["Unit.Documentation"], "man:klassenzimmer(1)");
}

// systemd reads the unit without a complaint (it checks the program and the man page it
// names), and its sandbox stays tight.
TEST(ServerUnit, SystemdAcceptsItAndRatesItsExposureLow) {
  if (!have("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  // The unit as installed, but naming the unpacked program.
  const fs::path dir = testing_support::tempDir();
  std::string unit = testing_support::readFile((root() / kUnit).string());
  unit = std::regex_replace(unit, std::regex("/usr/bin/klassenzimmer"),
                            (root() / "usr/bin/klassenzimmer").string());
  testing_support::writeFile((dir / "klassenzimmer.service").string(), unit);
  const auto verified =
      shell("MANPATH=\"$0\" systemd-analyze verify \"$1\" 2>&1",
            {(root() / "usr/share/man").string(), (dir / "klassenzimmer.service").string()});
  EXPECT_EQ(verified.exitCode, 0);
  EXPECT_EQ(verified.out, "");
  const auto security = shell("systemd-analyze security --offline=yes --threshold=20 \"$0\" 2>&1",
                              {(dir / "klassenzimmer.service").string()});
  EXPECT_EQ(security.exitCode, 0) << security.out;
  EXPECT_NE(security.out.find("Overall exposure level for klassenzimmer.service: 1."),
            std::string::npos)
      << security.out;
}

// The system calls of a syscall group of systemd, its nested groups resolved.
std::set<std::string> syscallGroup(const std::string& group) {
  std::set<std::string> out;
  const auto r = shell("systemd-analyze syscall-filter \"$0\"", {group});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const auto& line : testing_support::splitText(r.out, '\n')) {
    if (line.rfind("    ", 0) != 0 || line[4] == '#' || line[4] == ' ') continue;
    const std::string name = line.substr(4);
    if (name[0] == '@' && name != group) {
      const auto nested = syscallGroup(name);
      out.insert(nested.begin(), nested.end());
    } else if (name[0] != '@') {
      out.insert(name);
    }
  }
  return out;
}

// The unpacked server, traced as an unprivileged user while it serves the site, a join and a
// push and writes its database: each system call it makes is one the unit's filter lets
// through. (systemd kills a service at the first call outside it.)
TEST(ServerUnit, TheServerNeedsNoSystemCallItsFilterForbids) {
  if (!have("systemd-analyze") || !have("strace")) GTEST_SKIP() << "no systemd-analyze or strace";
  if (geteuid() != 0) GTEST_SKIP() << "runs the server as nobody, which needs root";
  // A root, a data folder and a trace that the user nobody can reach.
  const fs::path dir = testing_support::tempDir();
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path tree = package_support::unpacked(deb()), mine = dir / "root";
  fs::rename(tree, mine);
  const fs::path data = dir / "data", trace = dir / "trace";
  fs::create_directories(data);
  fs::create_directories(trace);
  ASSERT_EQ(shell("chown nobody \"$0\" \"$1\"", {data.string(), trace.string()}).exitCode, 0);
  const std::string program = (mine / "usr/bin/klassenzimmer").string();
  const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  const fs::path wrapper = dir / "traced";
  testing_support::writeFile(wrapper.string(), "#!/bin/sh\nexec " + asNobody + "strace -f -o " +
                                                   (trace / "log").string() + " " + program +
                                                   " \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  const auto added = shell(asNobody + "\"$0\" class add 3a --data \"$1\" && " + asNobody +
                               "\"$0\" child add 3a Mia --data \"$1\"",
                           {program, data.string()});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string code = added.out.substr(0, added.out.find('\n'));

  kz_test::Serving server = kz_test::serve(wrapper.string(), {"--data", data.string()});
  ASSERT_NE(server.port, 0);
  httplib::Client client("127.0.0.1", server.port);
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  const auto join = client.Post("/v1/join", "{\"code\": \"" + code + "\"}", "application/json");
  ASSERT_TRUE(join);
  ASSERT_EQ(join->status, 200) << join->body;
  const auto joined = nlohmann::json::parse(join->body);
  nlohmann::json push = {{"epoch", std::string(32, 'a')},
                         {"clock", "2026-03-04T10:00:05+01:00"},
                         {"events", nlohmann::json::array()}};
  push["events"].push_back(kz_test::taskEvent(joined["child"]["id"], 1));
  push["events"][0]["seq"] = 1;
  const httplib::Headers bearer = {
      {"Authorization", "Bearer " + joined["token"].get<std::string>()}};
  const auto pushed = client.Post("/v1/push", bearer, push.dump(), "application/json");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->status, 200) << pushed->body;
  // SIGTERM to the server itself, so that it ends in order under strace.
  const std::string pid = std::to_string(server.pid);
  const std::string children =
      testing_support::readFile("/proc/" + pid + "/task/" + pid + "/children");
  ASSERT_FALSE(children.empty());
  kill(std::stoi(children), SIGTERM);
  EXPECT_EQ(server.stop(), 0);

  std::set<std::string> used;
  const std::regex call(R"(^\d+ +(?:<\.\.\. )?([a-z_0-9]+)[( ])");
  for (const auto& line :
       testing_support::splitText(testing_support::readFile((trace / "log").string()), '\n')) {
    std::smatch m;
    if (std::regex_search(line, m, call)) used.insert(m[1]);
  }
  EXPECT_TRUE(used.count("pwrite64") || used.count("write")) << "no trace of the database";
  EXPECT_TRUE(used.count("accept4") || used.count("accept"));
  std::set<std::string> allowed, denied;
  // Each line allows its groups, or with "~" in front forbids them.
  for (const auto& rule :
       testing_support::splitText(unitKeys()["Service.SystemCallFilter"], '\n')) {
    const bool deny = rule.starts_with("~");
    for (const auto& group : testing_support::splitText(rule.substr(deny ? 1 : 0), ' ')) {
      if (group.empty()) continue;
      const auto calls = syscallGroup(group);
      (deny ? denied : allowed).insert(calls.begin(), calls.end());
    }
  }
  ASSERT_FALSE(allowed.empty());
  // execve: the tracer starting the server, before the filter would apply.
  for (const auto& name : used)
    if (name != "execve") {
      EXPECT_TRUE(allowed.count(name) && !denied.count(name)) << name;
    }
}

// The installing script, run with stand-ins for the system's tools that note their calls:
// it makes the system user the unit runs as, and enables the service.
TEST(ServerPackage, ItsInstallingScriptMakesTheUserAndEnablesTheService) {
  const fs::path dir = testing_support::tempDir();
  const auto control = shell("dpkg-deb -e \"$0\" \"$1\"", {deb(), (dir / "control").string()});
  ASSERT_EQ(control.exitCode, 0) << control.err;
  fs::create_directories(dir / "bin");
  for (const char* tool : {"adduser", "deb-systemd-helper", "deb-systemd-invoke", "systemctl"})
    testing_support::writeFile((dir / "bin" / tool).string(),
                               "#!/bin/sh\necho \"$(basename \"$0\") $*\" >>\"$CALLS\"\n");
  const auto chmod = shell("chmod 755 \"$0\"/*", {(dir / "bin").string()});
  ASSERT_EQ(chmod.exitCode, 0);
  const auto r = runProcess(
      (dir / "control/postinst").string(), {"configure", ""},
      {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}, {"CALLS", (dir / "calls").string()}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string calls = testing_support::readFile((dir / "calls").string());
  const std::string user = unitKeys()["Service.User"];
  EXPECT_TRUE(std::regex_search(calls, std::regex("^adduser --system --group .*" + user + "\n")))
      << calls;
  EXPECT_NE(calls.find("/var/lib/" + unitKeys()["Service.StateDirectory"]), std::string::npos)
      << calls;
  // A fresh install counts as enabled before (as Debian's helper says): it is enabled.
  EXPECT_NE(calls.find("deb-systemd-helper enable klassenzimmer.service"), std::string::npos)
      << calls;
}

// Packed once more from the same build, both packages come out byte for byte the same.
TEST(ServerPackage, TheSameBuildGivesTheSamePackages) {
  const std::string out = testing_support::tempDir();
  const auto r = runProcess(std::string(SOURCE_DIR) + "/scripts/package",
                            {"--build", std::getenv("WOBBEL_BUILD_DIR"), "--out", out}, {}, 600000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& package : {std::string("wobbel"), kPackage}) {
    const std::string made = package_support::deb(package);
    const std::string again = out + "/" + fs::path(made).filename().string();
    EXPECT_TRUE(testing_support::readFile(made) == testing_support::readFile(again)) << again;
  }
}

// The packaged server, started from the unpacked root on a free loopback port: it finds the
// packaged web edition by itself, answers the sync API, writes its database, and without a
// screen of its own it still knows the trainer's topics: their titles in the class's report,
// worksheets made with the trainer's generators.
TEST(UnpackedServerPackage, ServesThePackagedSiteTheApiAndTheTeachersSheets) {
  const std::string program = (root() / "usr/bin/klassenzimmer").string();
  const auto help = runProcess(program, {"--help"}, {});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Aufruf: klassenzimmer ", 0), 0u) << help.out;
  const std::string data = testing_support::tempDir();
  const auto added = shell(
      "printf 'Sommer2026!\\n' | \"$0\" teacher add Berg --data \"$1\" && "
      "\"$0\" class add 3a --teacher Berg --data \"$1\" && \"$0\" child add 3a Mia --data \"$1\"",
      {program, data});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string code = added.out.substr(added.out.rfind('\n', added.out.size() - 2) + 1, 8);
  kz_test::Serving server = kz_test::serve(program, {"--data", data});
  ASSERT_NE(server.port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port);
  httplib::Client client(url);
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, testing_support::readFile((root() / kSite / "index.html").string()));
  const auto module = client.Get("/wobbel.wasm");
  ASSERT_TRUE(module);
  EXPECT_EQ(module->status, 200);
  EXPECT_EQ(module->body.size(), fs::file_size(root() / kSite / "wobbel.wasm"));
  const auto join = client.Post("/v1/join", R"({"code": "00000000"})", "application/json");
  ASSERT_TRUE(join);
  EXPECT_EQ(join->status, 404);
  EXPECT_EQ(join->body, R"({"error":"code"})");

  const auto joined = client.Post("/v1/join", "{\"code\": \"" + code + "\"}", "application/json");
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->status, 200) << code << ": " << joined->body;
  const auto child = nlohmann::json::parse(joined->body);
  EXPECT_EQ(kz_test::pushEvents(url, child["token"].get<std::string>(),
                                {kz_test::taskEvent(child["child"]["id"], 1)}),
            200);
  const kz_test::Browser berg = kz_test::loggedIn(url, "Berg", "Sommer2026!");
  const auto sheet =
      berg.post("/lehrer/klasse/3a/arbeitsblaetter",
                {{"csrf", berg.csrf}, {"gruppe", ""}, {"art", "thema"}, {"thema", "111"}});
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->status, 200) << sheet->body;
  EXPECT_EQ(sheet->get_header_value("Content-Type"), "application/pdf");
  const auto pages = worksheet_reading::readPages(sheet->body);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].text.find("Name: Mia"), std::string::npos) << pages[0].text;
  worksheet_reading::expectRightTasks(pages[0], "Mia");
  EXPECT_EQ(server.stop(), 0);
  EXPECT_TRUE(fs::is_regular_file(fs::path(data) / "klassenzimmer.sqlite"));
  const auto report = runProcess(program, {"report", "--class", "3a", "--data", data}, {});
  ASSERT_EQ(report.exitCode, 0) << report.err;
  EXPECT_TRUE(std::regex_search(report.out, std::regex("\n101 +Das kleine Einmaleins - Die 1er")))
      << report.out;
}

}  // namespace
