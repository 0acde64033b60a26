// mathe's "Mit der Klasse verbinden" as a parent uses it: headless under key scripts against a
// school server of the test's own, with the server found on the network by a stand-in for
// avahi-browse, and the lines of avahi-browse read strictly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chooser/class_servers.h"
#include "lernstand/sqlite_store.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/lernstand/record_db.h"
#include "tests/support/run_process.h"

using lernstand_test::DataHome;
using lernstand_test::query;
using lernstand_test::Rows;
using testing_support::builtProgram;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::writeFile;

namespace {

// Three fields of the line in one: name, type and domain. The raw string keeps the backslashes,
// since avahi-browse writes a space in a name as \032, its decimal code.
const std::string kService = R"(Dr\032Wobbel\032Klassenzimmer;_wobbel._tcp;local)";

// A resolved line of avahi-browse -rpt for the school's service.
std::string resolved(const std::string& protocol, const std::string& host,
                     const std::string& address, const std::string& port,
                     const std::string& txt = R"("path=/v1/" "tls=0")") {
  // Ten fields divided by semicolons, of which kService supplies three. The newline at the end
  // counts: the same line without it is expected to be refused as cut off.
  return "=;eth0;" + protocol + ";" + kService + ";" + host + ";" + address + ";" + port + ";" +
         txt + "\n";
}

// Whether the process runs still (not ended, nor ended and waiting to be reaped).
bool stillRuns(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The second field is the program's name in parentheses and may itself hold spaces or
  // parentheses, so the last ')' is the one that ends it. In "12 (sleep) S 1" the state letter
  // stands two characters after it. An ended and reaped process has no such file, which leaves the
  // text empty and the answer false.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(ClassServers, OnlySoundResolvedServicesOfTheSchoolAreOffered) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> urls;
  };
  const std::string good = resolved("IPv4", "schule.local", "192.168.1.5", "8080");
  // A line that is refused yields no URL and no error, so the expected list is simply empty. The
  // order is checked as well: in "IPv4 first, each once" the IPv6 line comes first in the output
  // but last in the result, and the doubled line gives one URL.
  const std::vector<Case> cases = {
      {"plain HTTP by its address", good, {"http://192.168.1.5:8080"}},
      {"the browse line before the resolved one",
       "+;eth0;IPv4;" + kService + "\n" + good,
       {"http://192.168.1.5:8080"}},
      {"HTTPS by its host name, which the certificate names",
       resolved("IPv4", "schule.local", "192.168.1.5", "8443", R"("tls=1" "path=/v1/")"),
       {"https://schule.local:8443"}},
      {"IPv6 in brackets",
       resolved("IPv6", "schule.local", "fd00::5", "8080"),
       {"http://[fd00::5]:8080"}},
      {"IPv4 first, each once",
       resolved("IPv6", "schule.local", "fd00::5", "8080") + good + good +
           resolved("IPv4", "zwei.local", "10.0.0.2", "80"),
       {"http://192.168.1.5:8080", "http://10.0.0.2:80", "http://[fd00::5]:8080"}},
      {"link-local IPv6 needs an interface",
       resolved("IPv6", "schule.local", "fe80::1", "8080"),
       {}},
      {"no port", resolved("IPv4", "schule.local", "192.168.1.5", ""), {}},
      {"port 0", resolved("IPv4", "schule.local", "192.168.1.5", "0"), {}},
      {"port too high", resolved("IPv4", "schule.local", "192.168.1.5", "65536"), {}},
      {"port with a letter", resolved("IPv4", "schule.local", "192.168.1.5", "80a"), {}},
      {"an address that is none", resolved("IPv4", "schule.local", "999.1.1.1", "8080"), {}},
      {"a name for an address", resolved("IPv4", "schule.local", "evil.example", "8080"), {}},
      {"IPv6 said to be IPv4", resolved("IPv4", "schule.local", "fd00::5", "8080"), {}},
      {"HTTPS to a host name with a slash",
       resolved("IPv4", "evil.example/x", "192.168.1.5", "8443", R"("tls=1")"),
       {}},
      {"another service type",
       "=;eth0;IPv4;Drucker;_http._tcp;local;drucker.local;192.168.1.9;80;\"tls=0\"\n",
       {}},
      {"garbage", "hello world\n=;;;\n;;;;;;;;;\n\n", {}},
      {"too few fields", "=;eth0;IPv4;" + kService + ";schule.local;192.168.1.5\n", {}},
      {"no TXT for the scheme", resolved("IPv4", "schule.local", "192.168.1.5", "8080", ""), {}},
      {"a scheme it does not know",
       resolved("IPv4", "schule.local", "192.168.1.5", "8080", R"("tls=yes")"),
       {}},
      {"two schemes",
       resolved("IPv4", "schule.local", "192.168.1.5", "8080", R"("tls=0" "tls=1")"),
       {}},
      {"another API",
       resolved("IPv4", "schule.local", "192.168.1.5", "8080", R"("tls=0" "path=/v2/")"),
       {}},
      {"TXT not quoted", resolved("IPv4", "schule.local", "192.168.1.5", "8080", "tls=0"), {}},
      {"TXT quote left open",
       resolved("IPv4", "schule.local", "192.168.1.5", "8080", R"("tls=0" "note=)"),
       {}},
      {"other TXT strings are no matter",
       resolved("IPv4", "schule.local", "192.168.1.5", "8080",
                R"("note=a\"b;c" "tls=0" "path=/v1/")"),
       {"http://192.168.1.5:8080"}},
      {"a line cut off", good.substr(0, good.size() - 1), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooser::classServersIn(c.output), c.urls) << c.name << ":\n" << c.output;
}

class JoinDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created empty: unless a test calls avahiBrowse, the program finds no avahi-browse at all.
    std::filesystem::create_directory(bin_);
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Create);
    // The child is "Mia" in the record but "Mia K." on the server, so a screen shows which of the
    // two names is in use.
    s.addChild("Mia");
    server_.school().addClass("3a", "");
    code_ = server_.school().addChild("3a", "Mia K.");
  }

  // avahi-browse as a script on the PATH: it notes its arguments, then does what body says.
  void avahiBrowse(const std::string& body) {
    const std::string path = bin_ + "/avahi-browse";
    // The script sets a PATH again because it inherits one that holds only bin_, where sleep would
    // not be found. The arguments are appended, so browsed() has one line for each call and shows
    // how often the program searched.
    writeFile(path, "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$@\" >> " + dir_ + "/browsed\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string browsed() const {
    return std::filesystem::exists(dir_ + "/browsed") ? readFile(dir_ + "/browsed") : "";
  }
  // The lines printed by the stand-in.
  static std::string printing(const std::string& lines) {
    std::string body;
    for (const auto& l : testing_support::splitText(lines, '\n'))
      if (!l.empty()) body += "printf '%s\\n' '" + l + "'\n";
    return body;
  }

  // mathe with the keys after the Lernstand tab's "Verbinden"; only the stand-ins on the PATH.
  testing_support::ProcessResult mathe(const std::string& keys) {
    // A run starts with nothing but the record and the environment, so whatever a second run knows
    // of the first came through the record.
    return runProcess(builtProgram("chooser/mathe"), {},
                      home_.env({{"PC_KEYS", "{Left}v" + keys}, {"PATH", bin_}}));
  }
  // A step of the key script that saves the screen as it is at that point; text() reads it by the
  // same name after the run.
  std::string snap(const std::string& name) const { return "{snap " + dir_ + "/" + name + "}"; }
  std::string text(const std::string& name) const { return readFile(dir_ + "/" + name); }
  // What follows the label on its row of the screen, blanks around it dropped.
  std::string besides(const std::string& name, const std::string& label) const {
    for (const auto& line : testing_support::splitText(text(name), '\n'))
      if (const auto at = line.find(label); at != std::string::npos) {
        std::string rest = line.substr(at + label.size());
        // Cuts at the dialog's frame, so that the screen behind it does not count as content.
        // Without a frame on the row, find gives npos and the rest of the row is kept.
        rest = rest.substr(0, rest.find("║"));
        while (!rest.empty() && rest.back() == ' ') rest.pop_back();
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        return rest;
      }
    // Differs from the empty text of an empty field, so a test that expects no address fails when
    // the dialog did not open.
    return "(no dialog)";
  }
  Rows links() { return query(home_.record(), "SELECT server, class FROM links"); }

  DataHome home_;
  // Members are initialised in the order of their declaration, so dir_ must stay before bin_, and
  // database_ before server_.
  std::string dir_ = testing_support::tempDir(), bin_ = dir_ + "/bin";
  std::string database_ = testing_support::tempDir() + "/klassenzimmer.sqlite";
  kz_test::RunningServer server_{database_};
  std::string code_;
};

TEST_F(JoinDialog, TheOutcomeOfTheJoinIsShownAndOnlyARightCodeLinks) {
  const std::string url = server_.url();
  struct Case {
    const char* name;
    std::string keys;                // with the dialog open, the code field focused
    std::vector<std::string> shown;  // each on one row of the screen
    bool linked;
  };
  const std::vector<Case> cases = {
      {"the right code",
       code_ + "{Tab}" + url + "{Enter}",
       {"Mia ist mit der Klasse 3a verbunden", "(auf dem Server: Mia K.)"},
       true},
      {"the right code in small letters, with an l for a 1",
       [&] {
         std::string c = code_;
         // Small letters all through, and an l in place of each 1; the other digits stay as they
         // are. The join is still expected to work, so the code must be normalised before it is
         // looked up.
         for (char& ch : c) ch = ch == '1' ? 'l' : static_cast<char>(std::tolower(ch));
         return c;
       }() +
           "{Tab}" + url + "{Enter}",
       {"Mia ist mit der Klasse 3a verbunden"},
       true},
      {"a code the server does not know",
       "0000-0000{Tab}" + url + "{Enter}",
       {"Den Code 0000-0000 kennt der Server nicht"},
       false},
      {"a code that cannot be one",
       "ABC{Tab}" + url + "{Enter}",
       {"Der Code ABC kann nicht stimmen"},
       false},
      {"no address", code_ + "{Enter}", {"Bitte die Adresse des Servers eintragen"}, false},
      {"no code", "{Tab}" + url + "{Enter}", {"Bitte den Code von der Karte eintippen"}, false},
      {"an address without http://",
       code_ + "{Tab}127.0.0.1:1{Enter}",
       {"Die Adresse des Servers beginnt mit http://"},
       false},
      {"Esc", code_ + "{Tab}" + url + "{Esc}", {"Lernstand von Mia:"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A link left by the case before would change what the dialog shows, so each case starts with
    // a new record. The server stays the same, and the same code is good for a second join.
    std::filesystem::remove(home_.record());
    {
      // The block closes the store before the program opens the same file.
      lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Create);
      s.addChild("Mia");
    }
    // The snapshot comes before the two Esc, which leave the dialog and the program; an exit code
    // of 0 shows that the script got out.
    const auto r = mathe(c.keys + snap("after.txt") + "{Esc}{Esc}");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string shown = text("after.txt");
    for (const std::string& part : c.shown) EXPECT_NE(shown.find(part), std::string::npos) << shown;
    // A refused or cancelled join must leave no row at all, not merely a message.
    EXPECT_EQ(links(), (c.linked ? Rows{{url, "3a"}} : Rows{}));
    if (!c.linked) {
      EXPECT_EQ(shown.find("verbunden (auf dem Server"), std::string::npos) << shown;
    }
  }
}

TEST_F(JoinDialog, AServerFoundOnTheNetworkIsFilledInAndJoined) {
  // The first service carries the real port of the test's server, so the address filled in from it
  // can be joined. Nothing is contacted at the second, which is just shown.
  avahiBrowse(
      printing(resolved("IPv4", "schule.local", "127.0.0.1", std::to_string(server_.port())) +
               resolved("IPv4", "zwei.local", "10.0.0.2", "8080")));
  // There is no Tab and no address in the keys: Enter right after the code uses the address that
  // was found.
  const auto r = mathe(snap("open.txt") + snap("open.png") + code_ + "{Enter}" + snap("done.txt") +
                       "{Esc}" + snap("tab.txt") + "{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // One line means one search, with exactly these arguments.
  EXPECT_EQ(browsed(), "-rpt _wobbel._tcp\n");
  EXPECT_EQ(besides("open.txt", "Adresse des Servers:"), server_.url()) << text("open.txt");
  // The other one is offered to be typed.
  EXPECT_EQ(besides("open.txt", "Auch im Netz:"), "http://10.0.0.2:8080") << text("open.txt");
  EXPECT_NE(text("done.txt").find("Mia ist mit der Klasse 3a verbunden"), std::string::npos)
      << text("done.txt");
  EXPECT_EQ(links(), (Rows{{server_.url(), "3a"}}));
  // What Mia practised is sent from now on; the tab shows her class.
  EXPECT_NE(text("tab.txt").find("Klasse 3a"), std::string::npos) << text("tab.txt");
  // Her class's plan has its tab at once, before the Lernstand's.
  EXPECT_NE(text("tab.txt").find("Wochenplan Lernstand"), std::string::npos) << text("tab.txt");
  // She practises under the name the server gave her.
  EXPECT_NE(text("tab.txt").find("Lernstand von Mia K.:"), std::string::npos) << text("tab.txt");
}

TEST_F(JoinDialog, ALinkedChildShowsItsLinkAndItsServerWithoutSearching) {
  // The network offers a different server, so an address taken from a search could not pass for
  // the one of the link.
  avahiBrowse(printing(resolved("IPv4", "zwei.local", "10.0.0.2", "8080")));
  // The address field already holds the server found; the typed address takes its place, as the
  // link checked at the end shows.
  ASSERT_EQ(mathe(code_ + "{Tab}" + server_.url() + "{Enter}{Esc}{Esc}").exitCode, 0);
  // The state before the second run. The same single line afterwards proves that the linked
  // child's dialog did not search.
  ASSERT_EQ(browsed(), "-rpt _wobbel._tcp\n");
  // Joining again with the same code keeps the one link.
  const auto r = mathe(snap("linked.txt") + code_ + "{Enter}" + snap("again.txt") + "{Esc}{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(browsed(), "-rpt _wobbel._tcp\n");  // not asked again
  EXPECT_NE(text("linked.txt").find("ist schon mit der Klasse 3a auf"), std::string::npos)
      << text("linked.txt");
  // The day of the last sync, on the simulated clock.
  EXPECT_NE(text("linked.txt").find("04.03.2024"), std::string::npos) << text("linked.txt");
  EXPECT_EQ(besides("linked.txt", "Adresse des Servers:"), server_.url()) << text("linked.txt");
  // The child now goes by the server's name for her, where the first join still spoke of "Mia".
  EXPECT_NE(text("again.txt").find("Mia K. ist mit der Klasse 3a"), std::string::npos)
      << text("again.txt");
  EXPECT_EQ(links(), (Rows{{server_.url(), "3a"}}));
}

// The record's one device token belongs to the server it came from: a sibling cannot join
// another server with it, nor take it from the children linked to the first.
TEST_F(JoinDialog, ARecordLinkedToOneServerJoinsNoOther) {
  ASSERT_EQ(mathe(code_ + "{Tab}" + server_.url() + "{Enter}{Esc}{Esc}").exitCode, 0);
  const std::string token = [&] {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    // Ben is added after Mia's join, so he has no link of his own. The store closes when the
    // lambda returns, before the program opens the record.
    s.addChild("Ben");
    return s.syncState().token;
  }();
  // With an empty token the comparison at the end would prove nothing.
  ASSERT_FALSE(token.empty());
  // A second server with its own database. Ben's code is valid there, so a refusal can come only
  // from the server the record is already linked to.
  kz_test::RunningServer other(testing_support::tempDir() + "/klassenzimmer.sqlite");
  other.school().addClass("4b", "");
  const std::string ben = other.school().addChild("4b", "Ben S.");
  // Spelled out instead of calling mathe(), because the run needs PC_CHILD to be Ben's.
  const auto r =
      runProcess(builtProgram("chooser/mathe"), {},
                 home_.env({{"PC_KEYS", "{Left}v" + ben + "{Tab}" + other.url() + "{Enter}" +
                                            snap("refused.txt") + "{Esc}{Esc}"},
                            {"PATH", bin_},
                            {"PC_CHILD", "Ben"}}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("refused.txt").find("schon mit dem Server"), std::string::npos)
      << text("refused.txt");
  EXPECT_EQ(links(), (Rows{{server_.url(), "3a"}}));
  lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
  // The refused attempt must not have replaced the token, or the children linked to the first
  // server would lose their access.
  EXPECT_EQ(s.syncState().token, token);
}

TEST_F(JoinDialog, AnAvahiBrowseThatHangsIsEndedAndTheAddressLeftToType) {
  // A sleep of its own that outlives any limit, and its pid noted.
  avahiBrowse("sleep 600 &\necho $! > " + dir_ + "/sleep\nwait\n");
  const auto began = std::chrono::steady_clock::now();
  const auto r = mathe(snap("open.txt") + "{Esc}{Esc}");
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(besides("open.txt", "Adresse des Servers:"), "") << text("open.txt");
  // Far below the 600 seconds of the sleep, so the program cannot have waited for it to finish.
  EXPECT_LT(took, std::chrono::seconds(10));
  // The script and its sleep are ended (perhaps not yet reaped).
  const std::string sleep = text("sleep").substr(0, text("sleep").find('\n'));
  EXPECT_FALSE(stillRuns(sleep)) << sleep;
}

TEST_F(JoinDialog, WithoutAvahiBrowseTheAddressIsLeftToType) {
  // bin_ is empty here, so the search cannot even start. The dialog must open all the same, with
  // an empty address field.
  const auto r = mathe(snap("open.txt") + "{Esc}{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(besides("open.txt", "Adresse des Servers:"), "") << text("open.txt");
  EXPECT_NE(text("open.txt").find("Mia mit der Klasse auf dem Server der Schule verbinden"),
            std::string::npos)
      << text("open.txt");
}

// A run that records nothing links nothing either.
TEST_F(JoinDialog, WithRecordingOffForTheRunNothingIsJoined) {
  // A server that could be found and joined is on offer, so the empty results below are due to the
  // switch and not to a failed search.
  avahiBrowse(
      printing(resolved("IPv4", "schule.local", "127.0.0.1", std::to_string(server_.port()))));
  // The Esc after the snapshot closes the notice. The code and Enter that follow would join if a
  // dialog were still open behind it.
  const auto r = runProcess(
      builtProgram("chooser/mathe"), {},
      home_.env({{"PC_KEYS", "{Left}v" + snap("off.txt") + "{Esc}" + code_ + "{Enter}{Esc}{Esc}"},
                 {"PATH", bin_},
                 {"PC_LERNSTAND", "off"}}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("off.txt").find("Mit PC_LERNSTAND=off"), std::string::npos) << text("off.txt");
  EXPECT_EQ(browsed(), "");
  // The record from SetUp is still there, so the table can be queried and is expected to be empty.
  EXPECT_EQ(links(), Rows{});
}

}  // namespace
