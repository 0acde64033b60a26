// klassenzimmer from the shell, as an administrator's script runs it, on SQLite and on
// PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "klassenzimmer/server/school.h"
#include "klassenzimmer/sync/identity.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/support/run_process.h"

using testing_support::ProcessResult;
using testing_support::runProcess;

namespace {

const std::string kProgram = testing_support::builtProgram("klassenzimmer/server/klassenzimmer");

// Runs each TEST_P against the backend named by its parameter. The tests drive the real program
// through run() and often look at the same database through kz::School or a server in this
// process. Across the tests, exit code 1 means a well-formed call was refused, 2 a wrong call, and
// 3 that the database or the TLS files could not be opened.
class Cli : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KZ_DATABASE_OR_SKIP(GetParam(), database_);
    if (GetParam() == "sqlite") {
      // --data takes a directory, so the program picks the file name itself. Tests that open
      // database_ directly rely on both being the same file.
      dir_ = std::filesystem::path(database_).parent_path().string();
      where_ = {"--data", dir_};
    } else {
      where_ = {"--db", database_};
    }
  }
  // The database options go after the test's own arguments, so an argument list ending in an
  // option without its value is followed by --data or --db. The input is what the program reads as
  // typed text. Left out, nothing is typed.
  ProcessResult run(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.end(), where_.begin(), where_.end());
    return runProcess(kProgram, args, {}, 60000, input);
  }
  // dir_ stays empty on PostgreSQL.
  std::string database_, dir_;
  std::vector<std::string> where_;
};

TEST_P(Cli, AChildAddedPrintsItsJoinCodeAloneOnALine) {
  ASSERT_EQ(run({"class", "add", "3a"}).exitCode, 0);
  const ProcessResult r = run({"child", "add", "3a", "Mia K."});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Eight characters of code and the newline.
  ASSERT_EQ(r.out.size(), 9u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  // The first character outside the code alphabet is the newline at index 8, so no hyphen is
  // printed and a script can use the line as it is.
  EXPECT_EQ(r.out.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), 8u) << r.out;
  EXPECT_EQ(r.err, "");
  kz::School school(database_);
  ASSERT_EQ(school.children("3a").size(), 1u);
  EXPECT_EQ(school.children("3a")[0].name, "Mia K.");
  // The same name twice in a class, an unknown class: refused in German.
  const ProcessResult twice = run({"child", "add", "3a", "Mia K."});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.err.find("gibt es schon"), std::string::npos) << twice.err;
  const ProcessResult unknown = run({"child", "add", "4b", "Ben"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("Es gibt keine Klasse „4b“"), std::string::npos) << unknown.err;
}

TEST_P(Cli, TheClassReportHasTheColumnsOfMatheWithTheChildFirst) {
  {
    // The inner block ends the server and closes the school before the program opens the same
    // database.
    kz::School school(database_);
    school.addClass("3a", "");
    kz_test::RunningServer s(database_);
    for (const char* name : {"Ben S.", "Mia; K."}) {
      // A new record for each child acts as a device of its own. Sharing one would mix both
      // children's events.
      kz::MemoryRecord record;
      const auto child = kz_test::joinNewChild(s, record, name);
      for (int n = 1; n <= 3; ++n)
        record.add(kz_test::taskEvent(child.uuid, n, "2026-03-04T10:00:05+01:00"));
      // The game lies on the following day and belongs to another program, so it must show up as a
      // row of its own beside the three tasks.
      record.add({{"child", child.uuid},
                  {"run", 2},
                  {"k", "game"},
                  {"at", "2026-03-05T08:00:00+01:00"},
                  {"p", "playerguess100"},
                  {"l", 100},
                  {"n", 7}});
      ASSERT_TRUE(kz::SyncClient(record, {.url = s.url()}).syncNow().ok);
    }
  }
  const ProcessResult csv = run({"report", "--class", "3a", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const auto lines = testing_support::splitText(csv.out, '\n');
  // One header and two rows for each of the two children. The lines were split at '\n', so each
  // keeps the '\r' of its line end, which the checks below include.
  ASSERT_GE(lines.size(), 5u) << csv.out;
  // A spreadsheet reads it as UTF-8 by its byte-order mark.
  EXPECT_EQ(lines[0],
            "\xEF\xBB\xBF"
            "Kind;Datum;Programm;Code;Thema;Aufgaben;Im ersten Versuch;"
            "Anteil im ersten Versuch (%);Versuche je Aufgabe\r");
  // Ben's two rows, then Mia's (her name quoted, as it holds a semicolon).
  EXPECT_EQ(lines[1].rfind("Ben S.;2026-03-04;trainer;101;", 0), 0u) << lines[1];
  // Three tasks, one solved at the first try: 1/3 is printed as 33. The tries per task use a
  // decimal comma, as a German spreadsheet expects.
  EXPECT_NE(lines[1].find(";3;1;33;2,0\r"), std::string::npos) << lines[1];
  // A game has no topic, so its code column is empty and two semicolons meet.
  EXPECT_EQ(lines[2].rfind("Ben S.;2026-03-05;playerguess100;;", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("\"Mia; K.\";2026-03-04;trainer;101;", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("\"Mia; K.\";2026-03-05;playerguess100;", 0), 0u) << lines[4];
  const ProcessResult text = run({"report", "--class", "3a"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Lernstand von Ben S., 04.03.2026 bis "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Lernstand von Mia; K., 04.03.2026 bis "), std::string::npos);
  EXPECT_EQ(run({"report", "--class", "9z"}).exitCode, 1);
}

TEST_P(Cli, ATeachersPasswordIsKeptOnlyAsArgon2id) {
  // The password comes through the input and not as an argument, where other users of the machine
  // could see it in the process list. The newline must not become part of it, or the match below
  // would fail.
  const ProcessResult r = run({"teacher", "add", "Frau Berg"}, "Sommer2026!\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  kz::School school(database_);
  EXPECT_TRUE(school.teacherPasswordMatches("Frau Berg", "Sommer2026!"));
  EXPECT_FALSE(school.teacherPasswordMatches("Frau Berg", "Sommer2026"));
  // Only SQLite leaves a file that the test can search for the plain text.
  if (GetParam() == "sqlite") {
    EXPECT_EQ(testing_support::readFile(database_).find("Sommer2026!"), std::string::npos);
  }
  // A password of four characters is refused.
  EXPECT_EQ(run({"teacher", "add", "Herr Kurz"}, "kurz\n").exitCode, 1);
  EXPECT_EQ(run({"class", "add", "3b", "--teacher", "Frau Berg"}).exitCode, 0);
  // A class cannot be given to a teacher who does not exist.
  EXPECT_EQ(run({"class", "add", "3c", "--teacher", "Niemand"}).exitCode, 1);
}

TEST_P(Cli, RemovingAChildOrEverythingTakesATypedConfirmation) {
  ASSERT_EQ(run({"class", "add", "3a"}).exitCode, 0);
  for (const char* name : {"Mia K.", "Ben S.", "Ali T."})
    ASSERT_EQ(run({"child", "add", "3a", name}).exitCode, 0);
  // This school stays open while other processes change the database, so children() has to read
  // afresh at every call for the counts below to hold.
  kz::School school(database_);
  // The confirmation is the child's own name. A plain "ja" must not be enough, since it is too
  // easily typed for the wrong child.
  EXPECT_EQ(run({"child", "remove", "3a", "Mia K."}, "ja\n").exitCode, 1);
  EXPECT_EQ(run({"child", "remove", "3a", "Mia K."}).exitCode, 1);  // nothing typed
  EXPECT_EQ(school.children("3a").size(), 3u);
  EXPECT_EQ(run({"child", "remove", "3a", "Mia K."}, "Mia K.\n").exitCode, 0);
  EXPECT_EQ(school.children("3a").size(), 2u);
  // --yes replaces the typing, for scripts, but does not turn a missing child into a success.
  EXPECT_EQ(run({"child", "remove", "3a", "Ben S.", "--yes"}).exitCode, 0);
  EXPECT_EQ(run({"child", "remove", "3a", "Ben S.", "--yes"}).exitCode, 1);  // gone already
  // The word must be typed exactly. Lower case with "oe" is refused, and the one child left is
  // still there.
  EXPECT_EQ(run({"purge"}, "loeschen\n").exitCode, 1);
  EXPECT_EQ(school.children("3a").size(), 1u);
  const ProcessResult purged = run({"purge"}, "LÖSCHEN\n");
  EXPECT_EQ(purged.exitCode, 0) << purged.err;
  // Three children less the two removed above: the count covers what this call deleted.
  EXPECT_EQ(purged.out, "1 Kinder gelöscht.\n");
  EXPECT_TRUE(school.children("3a").empty());
  // The class stays for the next year, and a name can be used again.
  EXPECT_EQ(run({"child", "add", "3a", "Ali T."}).exitCode, 0);
}

TEST_P(Cli, ExportGivesTheChildWithEveryEvent) {
  // Declared outside the block because the export is compared with it after the server has gone.
  std::string uuid;
  {
    kz_test::RunningServer s(database_);
    kz::MemoryRecord record;
    uuid = kz_test::joinNewChild(s, record, "Mia K.").uuid;
    for (int n = 1; n <= 2; ++n) record.add(kz_test::taskEvent(uuid, n));
    ASSERT_TRUE(kz::SyncClient(record, {.url = s.url()}).syncNow().ok);
  }
  // --child takes two values here, the class and the name.
  const ProcessResult r = run({"export", "--child", "3a", "Mia K."});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["child"]["id"], uuid);
  EXPECT_EQ(j["child"]["class"], "3a");
  ASSERT_EQ(j["events"].size(), 2u);
  // The events come in the order of their numbers, so index 1 holds number 2, whose question was
  // built from n = 2.
  EXPECT_EQ(j["events"][1]["seq"], 2);
  EXPECT_EQ(j["events"][1]["q"], "2 + 1");
  EXPECT_EQ(run({"export", "--child", "3a", "Nobody"}).exitCode, 1);
}

TEST_P(Cli, DevicesShowTheirChildrenTheirLastSyncAndAWrongClock) {
  {
    // The server's clock is fixed at 2026-01-01 00:00 UTC, so the printed times and differences
    // can be compared exactly.
    kz_test::RunningServer s(database_, [] { return std::int64_t{1767225600}; });
    kz::MemoryRecord ahead, never, right;
    const auto mia = kz_test::joinNewChild(s, ahead, "Mia K.");
    // Ben's device joins but does not sync. Joining alone must not count as a sync in the list.
    kz_test::joinNewChild(s, never, "Ben S.");
    const auto ali = kz_test::joinNewChild(s, right, "Ali T.");
    ahead.add(kz_test::taskEvent(mia.uuid, 1));
    right.add(kz_test::taskEvent(ali.uuid, 1));
    // This device says 4 January 02:00, which is 3 days and 2 hours ahead of the server.
    ASSERT_TRUE(kz::SyncClient(ahead, {.url = s.url(),
                                       .clock = [] { return std::string("2026-01-04T02:00:00Z"); }})
                    .syncNow()
                    .ok);
    // One minute ahead is close enough to go unmentioned in the output.
    ASSERT_TRUE(kz::SyncClient(right, {.url = s.url(),
                                       .clock = [] { return std::string("2026-01-01T00:01:00Z"); }})
                    .syncNow()
                    .ok);
  }
  // run() passes no environment of its own, and the times are printed in local time. TZ is set
  // here so that the expected 00:00 holds on any machine.
  std::vector<std::string> args = {"devices"};
  args.insert(args.end(), where_.begin(), where_.end());
  const ProcessResult r = runProcess(kProgram, args, {{"TZ", "UTC"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Gerät 1: Mia K. (3a); zuletzt 01.01.2026 00:00; die Uhr geht 3 Tage 2 Std. vor\n"
            "Gerät 2: Ben S. (3a); noch nie synchronisiert\n"
            "Gerät 3: Ali T. (3a); zuletzt 01.01.2026 00:00\n");
}

TEST_P(Cli, GroupsAndPlansAreKeptAndListed) {
  ASSERT_EQ(run({"class", "add", "3a"}).exitCode, 0);
  for (const char* name : {"Mia", "Ben"}) ASSERT_EQ(run({"child", "add", "3a", name}).exitCode, 0);
  ASSERT_EQ(run({"group", "add", "3a", "Rot"}).exitCode, 0);
  ASSERT_EQ(run({"group", "join", "3a", "Rot", "Mia"}).exitCode, 0);
  ASSERT_EQ(run({"group", "join", "3a", "Rot", "Ben"}).exitCode, 0);
  // Ben joins and leaves again, so the list must show Mia alone. The child's plan added for him
  // below does not depend on the group.
  ASSERT_EQ(run({"group", "leave", "3a", "Rot", "Ben"}).exitCode, 0);
  EXPECT_EQ(run({"group", "list", "3a"}).out, "Rot: Mia\n");
  const ProcessResult group =
      run({"plan", "add", "3a", "--group", "Rot", "2026-03-02", "2026-03-06", "111,112"});
  ASSERT_EQ(group.exitCode, 0) << group.err;
  const ProcessResult child =
      run({"plan", "add", "3a", "--child", "Ben", "2026-03-03", "2026-03-03", "203"});
  ASSERT_EQ(child.exitCode, 0) << child.err;
  ASSERT_EQ(run({"plan", "add", "3a", "2026-03-04", "2026-03-05", "101"}).exitCode, 0);
  // A new plan's number is printed alone on a line. Cutting the last character removes the newline
  // and leaves the number as text, ready to be compared and passed back.
  const std::string g = group.out.substr(0, group.out.size() - 1),
                    c = child.out.substr(0, child.out.size() - 1);
  const std::string listed = run({"plan", "list", "3a"}).out;
  // The second find starts just after the first newline, so the substring is exactly the first two
  // lines. The class plan is looked for separately below because its number was not kept.
  EXPECT_EQ(listed.substr(0, listed.find('\n', listed.find('\n') + 1) + 1),
            g + ": Gruppe Rot, 2026-03-02 bis 2026-03-06: 111,112\n" + c +
                ": Kind Ben, 2026-03-03 bis 2026-03-03: 203\n");
  EXPECT_NE(listed.find(": Klasse, 2026-03-04 bis 2026-03-05: 101\n"), std::string::npos);
  // Wrong plans: refused in German, nothing stored; a wrong call before the database opens.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } wrong[] = {
      {{"plan", "add", "3a", "2026-03-02", "2026-03-06", "999"}, 1, "kein Thema des Trainers"},
      {{"plan", "add", "3a", "2026-03-06", "2026-03-02", "111"}, 1, "vor dem ersten"},
      {{"plan", "add", "3a", "--group", "Blau", "2026-03-02", "2026-03-06", "111"},
       1,
       "keine Gruppe „Blau“"},
      {{"plan", "add", "3a", "2026-03-02", "2026-03-06", "111;drop"}, 2, "Themen als Nummern"},
      {{"plan", "add", "3a", "--child", "Mia", "--group", "Rot", "2026-03-02", "2026-03-06", "111"},
       2,
       "Klasse, eine Gruppe oder ein Kind"},
      {{"plan", "remove", "3a", "x"}, 2, "Nummer des Plans"},
      {{"plan", "remove", "3a", "9999"}, 1, "keinen Plan 9999"},
  };
  for (const auto& w : wrong) {
    const ProcessResult r = run(w.args);
    EXPECT_EQ(r.exitCode, w.exitCode) << w.says;
    EXPECT_NE(r.err.find(w.says), std::string::npos) << r.err;
  }
  // The listing is the same text as before the refused calls, so none of them stored or removed
  // anything.
  EXPECT_EQ(run({"plan", "list", "3a"}).out, listed);
  ASSERT_EQ(run({"plan", "remove", "3a", g}).exitCode, 0);
  EXPECT_EQ(run({"plan", "list", "3a"}).out.find("Gruppe Rot"), std::string::npos);
}

TEST_P(Cli, WrongCallsAreRefusedInGermanBeforeTheDatabaseOpens) {
  // run() still adds the database options, so the first entry is a call with options but no
  // command. After "--class" the next word is then --data or --db, which must not pass for a class
  // name. The last entry gives a certificate without its key.
  const std::vector<std::vector<std::string>> calls = {
      {},
      {"child", "add", "3a"},
      {"child", "rename", "3a", "x", "y"},
      {"class", "add"},
      {"report"},
      {"report", "--class"},
      {"export", "3a", "Mia"},
      {"serve", "extra"},
      {"purge", "now"},
      {"class", "add", "3a", "--frobnicate"},
      {"serve", "--tls-cert", "a.pem"},
  };
  for (const auto& call : calls) {
    const ProcessResult r = run(call);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(call) << r.err;
    EXPECT_EQ(r.err.rfind("klassenzimmer: ", 0), 0u) << r.err;
  }
  // On SQLite the missing file shows that the arguments were checked first, as opening the
  // database would have created it.
  if (GetParam() == "sqlite") {
    EXPECT_FALSE(std::filesystem::exists(database_));
  }
  // Called without run(), which would add a third database option. --data and --db contradict each
  // other, so neither may silently win.
  const ProcessResult both =
      runProcess(kProgram, {"class", "add", "3a", "--data", "/tmp", "--db", "postgresql:///x"}, {});
  EXPECT_EQ(both.exitCode, 2);
}

// klassenzimmer serve --port 0 ... as a process of its own, once it listens.
TEST_P(Cli, ServeAnswersTheSiteAndTheApiAndEndsOnSigterm) {
  const std::string site = testing_support::tempDir();
  testing_support::writeFile(site + "/index.html", "<title>Dr. Wobbel</title>");
  std::vector<std::string> args = {"--site", site};
  args.insert(args.end(), where_.begin(), where_.end());
  // The system picks a free port, so tests can run side by side. A port of 0 in the result means
  // the server did not come up.
  kz_test::Serving server = kz_test::serve(kProgram, args);
  ASSERT_NE(server.port, 0);
  httplib::Client client("http://127.0.0.1:" + std::to_string(server.port));
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<title>Dr. Wobbel</title>");
  // No token is sent, so 401 is the right answer. It also shows that the request reached the API
  // and was not looked up among the site's files.
  const auto api = client.Get("/v1/pull?since=0");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 401);
  // stop() returns the exit code: ending on the signal counts as success and not as a crash.
  EXPECT_EQ(server.stop(), 0);
}

// TEST_P bodies run only through this line, once for each backend. The CliAlone tests below are
// plain TESTs and run once.
INSTANTIATE_TEST_SUITE_P(Backends, Cli, KZ_BACKENDS);

TEST(CliAlone, ServeFindsTheBuiltSiteWithoutBeingTold) {
  // A build tree: build/test/klassenzimmer/server/klassenzimmer beside build/web/site.
  const std::string build = testing_support::tempDir() + "/build";
  std::filesystem::create_directories(build + "/test/klassenzimmer/server");
  std::filesystem::create_directories(build + "/web/site");
  // The program is copied into the tree because no --site is given: its own place is what leads it
  // to the site. From its directory three steps up is build, and web/site lies below that.
  const std::string copy = build + "/test/klassenzimmer/server/klassenzimmer";
  std::filesystem::copy_file(kProgram, copy);
  testing_support::writeFile(build + "/web/site/index.html", "built");
  kz_test::Serving server = kz_test::serve(copy, {"--data", testing_support::tempDir()});
  ASSERT_NE(server.port, 0);
  const auto page = httplib::Client("http://127.0.0.1:" + std::to_string(server.port)).Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "built");
  EXPECT_EQ(server.stop(), 0);
}

TEST(CliAlone, ServeSpeaksHttpsWithTheCertificateGiven) {
  const std::string dir = testing_support::tempDir();
  const std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  // Makes a throwaway key and a certificate signed by itself. -nodes leaves the key without a
  // passphrase, which nobody could type here.
  const ProcessResult made = runProcess("/usr/bin/openssl",
                                        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                         key, "-out", cert, "-days", "2", "-subj", "/CN=localhost"},
                                        {});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  kz_test::Serving server =
      kz_test::serve(kProgram, {"--tls-cert", cert, "--tls-key", key, "--data", dir});
  ASSERT_NE(server.port, 0);
  httplib::SSLClient tls("127.0.0.1", server.port);
  // No authority vouches for this certificate, so checking it would fail. The test is about the
  // server speaking TLS, not about trust.
  tls.enable_server_certificate_verification(false);
  const auto r = tls.Get("/v1/pull?since=0");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 401);
  httplib::Client plain("http://127.0.0.1:" + std::to_string(server.port));
  // A false result means no HTTP response came at all: the port must not answer unencrypted calls
  // as well.
  EXPECT_FALSE(plain.Get("/v1/pull?since=0"));
  EXPECT_EQ(server.stop(), 0);
  // A key that cannot be read: no server.
  const ProcessResult bad = runProcess(kProgram,
                                       {"serve", "--port", "0", "--tls-cert", cert, "--tls-key",
                                        dir + "/missing.pem", "--data", dir},
                                       {});
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_NE(bad.err.find("Zertifikat oder Schlüssel"), std::string::npos) << bad.err;
}

TEST(CliAlone, HelpAndVersionAnswerWithoutADatabase) {
  // Neither --data nor --db is passed, so both calls must answer before a database is looked for.
  const ProcessResult help = runProcess(kProgram, {"--help"}, {});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: klassenzimmer", 0), 0u) << help.out;
  for (const char* command : {"serve", "class add", "child add", "child remove", "child revoke",
                              "teacher add", "report --class", "export --child", "purge"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  const ProcessResult version = runProcess(kProgram, {"--version"}, {});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.out.find("klassenzimmer"), std::string::npos) << version.out;
  // A PostgreSQL that is not there: the database cannot be opened.
  const ProcessResult away = runProcess(
      kProgram, {"class", "add", "3a", "--db", "postgresql:///none?host=/nonexistent"}, {});
  EXPECT_EQ(away.exitCode, 3);
  EXPECT_NE(away.err.find("PostgreSQL"), std::string::npos) << away.err;
}

}  // namespace
