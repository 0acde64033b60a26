// The programs recording as a child uses them: built programs under key scripts, each test
// with a data folder of its own and a real SQLite file, read back with SQLite directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "lernstand/sqlite_store.h"
#include "tests/lernstand/record_db.h"
#include "tests/support/tmux.h"

using lernstand_test::answeringKeys;
using lernstand_test::DataHome;
using lernstand_test::Env;
using lernstand_test::integrity;
using lernstand_test::query;
using lernstand_test::Rows;
using testing_support::builtProgram;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::TmuxTerminal;

namespace {

// A program started beside the test, to be waited for or killed.
class Running {
 public:
  Running(const std::string& exe, const std::vector<std::string>& args, const Env& env) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  void signal(int sig) { kill(pid_, sig); }
  void killHard() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // The exit code; -1 after a signal.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The keys a key script holds ({wait N} is none, every other {...} one).
std::size_t keyCount(const std::string& script) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '{') {
      const std::size_t end = script.find('}', i);
      if (script.compare(i, 6, "{wait ") != 0) ++n;
      i = end;
    } else {
      ++n;
    }
  }
  return n;
}

std::size_t keysRead(const std::string& trace) {
  std::size_t n = 0;
  for (const auto& f : testing_support::readTrace(trace)) n += f[0] == "key" ? 1 : 0;
  return n;
}

// A trainer in a window of its own (which no one sees): when its key script is used up it
// waits for the real keyboard, so it is still running.
Env windowed(const DataHome& home) {
  return home.env({{"PC_VIDEO", "window"}, {"SDL_VIDEODRIVER", "offscreen"}});
}

TEST(Recording, ThreeTasksOneWrongFirstAreInTheRecordAndTheReport) {
  DataHome home;
  const Env env = home.env();
  const std::string keys = answeringKeys({1, 0, 0}, env);
  Env run = env;
  run["PC_KEYS"] = keys + "{wait 200}{Esc}";
  run["PC_TRACE"] = home.dir + "/trace";
  const auto r = runProcess(builtProgram("trainer/trainer"), {"203"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto shown = lernstand_test::questions(home.dir + "/trace");
  ASSERT_EQ(shown.size(), 4u);

  const Rows tasks = query(home.record(),
                           "SELECT topic, question, wrong_tries, first_try, at, seconds > 0, "
                           "expected FROM tasks ORDER BY id");
  ASSERT_EQ(tasks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tasks[i][0], "203");
    std::string question = shown[i];
    while (question.back() == ' ') question.pop_back();
    EXPECT_EQ(tasks[i][1], question);
    EXPECT_EQ(tasks[i][2], i == 0 ? "1" : "0");
    EXPECT_EQ(tasks[i][3], i == 0 ? "0" : "1");
    EXPECT_EQ(tasks[i][4].substr(0, 11), "2024-03-04 ");
    EXPECT_EQ(tasks[i][5], "1");
  }
  EXPECT_EQ(query(home.record(), "SELECT count(*) FROM tasks WHERE first_try = 1"), (Rows{{"2"}}));
  // The wrong answer typed ("9", for every sum of this topic is smaller) is kept with its task.
  EXPECT_EQ(query(home.record(), "SELECT wrong_answers FROM tasks ORDER BY id"),
            (Rows{{"9"}, {""}, {""}}));
  EXPECT_EQ(query(home.record(), "SELECT program, topic, started, ended IS NOT NULL FROM runs"),
            (Rows{{"trainer", "203", "2024-03-04 10:00:00", "1"}}));
  EXPECT_EQ(query(home.record(), "SELECT name FROM children"), (Rows{{"Kind"}}));
  EXPECT_EQ(r.err, "");  // one child only: nobody to mistake it for
  // The run's end is kept for mathe, which asks who practises when it lies long ago.
  EXPECT_EQ(query(home.record(), "SELECT value FROM settings WHERE name = 'last_run_end'"),
            query(home.record(), "SELECT ended FROM runs"));

  const auto csv = runProcess(builtProgram("chooser/mathe"), {"--report", "--csv"}, env);
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_NE(csv.out.find("\r\n2024-03-04;Kind;trainer;203;Plus-Aufgaben bis zur 6;3;2;67;1,3\r\n"),
            std::string::npos)
      << csv.out;
  const auto text = runProcess(builtProgram("chooser/mathe"), {"--report"}, env);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // What went wrong, with the child's answer and the right one.
  std::string first = shown[0];
  while (first.back() == ' ') first.pop_back();
  EXPECT_NE(text.out.find("\n203   " + first + " 9 statt " +
                          std::to_string(lernstand_test::sumOf(shown[0])) +
                          "  (1 falsche Antwort, 04.03.2024)\n"),
            std::string::npos)
      << text.out;
  // Three tasks are too few for a mark.
  EXPECT_NE(text.out.find("\n203   Plus-Aufgaben bis zur 6                   3       67 %  "
                          "04.03.2024\n"),
            std::string::npos)
      << text.out;
}

TEST(Recording, EveryTaskIsOnTheDiskBeforeTheNextIsShown) {
  DataHome home;
  const Env env = home.env();
  Env run = env;
  run["PC_KEYS"] = answeringKeys({0, 1, 0}, env) + "{Esc}";
  run["LD_PRELOAD"] = builtProgram("tests/lernstand/libsync_log.so");
  run["WOBBEL_SYNC_LOG"] = home.dir + "/synced";
  // A sanitized build's runtime would insist on coming first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  run["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  const auto r = runProcess(builtProgram("trainer/trainer"), {"203"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(query(home.record(), "SELECT count(*) FROM tasks"), (Rows{{"3"}}));
  // Each commit (the run's start, three tasks, its end) synced its journal.
  int journal = 0;
  for (const auto& line : testing_support::splitText(readFile(home.dir + "/synced"), '\n'))
    journal += line == home.record() + "-wal" ? 1 : 0;
  EXPECT_GE(journal, 5) << readFile(home.dir + "/synced");
}

TEST(Recording, KillNineInTheMiddleOfARunKeepsEverySolvedTaskInASoundFile) {
  DataHome home;
  const Env env = windowed(home);
  // Three tasks solved, the fourth begun.
  const std::string keys = answeringKeys({0, 2, 0}, env) + "{wait 200}1";
  Env run = env;
  run["PC_KEYS"] = keys;
  run["PC_TRACE"] = home.dir + "/trace";
  Running trainer(builtProgram("trainer/trainer"), {"203"}, run);
  ASSERT_TRUE(TmuxTerminal::waitUntil(
      [&] { return keysRead(home.dir + "/trace") == keyCount(keys); }, 30000))
      << keysRead(home.dir + "/trace") << " of " << keyCount(keys) << " keys read";
  // The writer is off the key path: on a busy machine the third task may still be on its way.
  ASSERT_TRUE(TmuxTerminal::waitUntil(
      [&] { return query(home.record(), "SELECT count(*) FROM tasks") == Rows{{"3"}}; }, 30000));
  trainer.killHard();

  EXPECT_EQ(integrity(home.record()), "ok");
  EXPECT_EQ(query(home.record(), "SELECT wrong_tries, first_try FROM tasks ORDER BY id"),
            (Rows{{"0", "1"}, {"2", "0"}, {"0", "1"}}));
  // The run was never ended.
  EXPECT_EQ(query(home.record(), "SELECT program, ended IS NULL FROM runs"),
            (Rows{{"trainer", "1"}}));
}

// A logout (SIGTERM) or a lost session (SIGHUP) to a trainer in a window ends it as closing
// the window does: the protocol begun is a whole PDF, the run is ended in the record.
TEST(Recording, SigtermOrSighupToAProgramInAWindowCompletesWhatItPrintedAndRecorded) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    DataHome home;
    Env run = windowed(home);
    const std::string pdf = home.dir + "/protokoll.pdf";
    // P begins the protocol; the 1 after it is read once its head is printed.
    const std::string keys = "p1";
    run["PC_KEYS"] = keys;
    run["PC_TRACE"] = home.dir + "/trace";
    run["PC_LPT1"] = "pdf:" + pdf;
    Running trainer(builtProgram("trainer/trainer"), {"203"}, run);
    ASSERT_TRUE(TmuxTerminal::waitUntil(
        [&] { return keysRead(home.dir + "/trace") == keyCount(keys); }, 30000));
    trainer.signal(sig);
    EXPECT_EQ(trainer.wait(), 128 + sig);
    const auto info = runProcess("/usr/bin/pdfinfo", {pdf}, {});
    EXPECT_EQ(info.exitCode, 0) << sig << ": " << info.err;
    const auto text = runProcess("/usr/bin/pdftotext", {pdf, "-"}, {});
    EXPECT_NE(text.out.find("P R O T O K O L L"), std::string::npos) << sig;
    EXPECT_EQ(query(home.record(), "SELECT count(ended) FROM runs"), (Rows{{"1"}})) << sig;
  }
}

TEST(Recording, TwoProgramsRecordingAtOnceBothKeepAllTheirTasks) {
  DataHome home;
  constexpr int kTasks = 6;
  const Env env = home.env();
  const std::string keys = answeringKeys(std::vector<int>(kTasks, 0), env) + "{Esc}";
  { lernstand::SqliteStore made(home.record(), lernstand::OpenMode::Create); }
  std::vector<std::unique_ptr<Running>> programs;
  for (const std::string child : {"Anna", "Ben"}) {
    Env e = env;
    e["PC_KEYS"] = keys;
    e["PC_CHILD"] = child;
    programs.push_back(std::make_unique<Running>(builtProgram("trainer/trainer"),
                                                 std::vector<std::string>{"203"}, e));
  }
  for (auto& p : programs) EXPECT_EQ(p->wait(), 0);
  EXPECT_EQ(query(home.record(),
                  "SELECT c.name, count(t.id), count(DISTINCT r.id) FROM children c "
                  "JOIN runs r ON r.child = c.id JOIN tasks t ON t.run = r.id "
                  "GROUP BY c.name ORDER BY c.name"),
            (Rows{{"Anna", std::to_string(kTasks), "1"}, {"Ben", std::to_string(kTasks), "1"}}));
  EXPECT_EQ(query(home.record(), "SELECT count(*) FROM runs WHERE ended IS NOT NULL"),
            (Rows{{"2"}}));
  EXPECT_EQ(integrity(home.record()), "ok");
}

TEST(Recording, FiveProgramsStartingAtOnceOnANewRecordWithANewChildKeepEveryRun) {
  DataHome home;  // no record yet
  constexpr int kPrograms = 5, kTasks = 4;
  const Env env = home.env();
  const std::string keys = answeringKeys(std::vector<int>(kTasks, 0), env) + "{Esc}";
  std::vector<std::unique_ptr<Running>> programs;
  for (int i = 0; i < kPrograms; ++i) {
    Env e = env;
    e["PC_KEYS"] = keys;
    e["PC_CHILD"] = "Zoe";
    programs.push_back(std::make_unique<Running>(builtProgram("trainer/trainer"),
                                                 std::vector<std::string>{"203"}, e));
  }
  for (auto& p : programs) EXPECT_EQ(p->wait(), 0);
  // What a program could not write in time, the next one to open the record writes.
  { lernstand::SqliteStore next(home.record(), lernstand::OpenMode::Existing); }
  EXPECT_EQ(query(home.record(),
                  "SELECT c.name, count(t.id), count(DISTINCT r.id) FROM children c "
                  "JOIN runs r ON r.child = c.id JOIN tasks t ON t.run = r.id GROUP BY c.name"),
            (Rows{{"Zoe", std::to_string(kPrograms * kTasks), std::to_string(kPrograms)}}));
  EXPECT_EQ(query(home.record(), "SELECT count(*), count(ended) FROM runs"),
            (Rows{{std::to_string(kPrograms), std::to_string(kPrograms)}}));
  EXPECT_EQ(integrity(home.record()), "ok");
}

TEST(Recording, ADamagedRecordNeverStopsPractisingAndIsLeftAsItIs) {
  DataHome home;
  std::filesystem::create_directories(home.dir + "/wobbel");
  std::string garbage = "Das ist kein Lernstand.";
  garbage.resize(5000, '\x7f');
  testing_support::writeFile(home.record(), garbage);
  const Env env = home.env();
  Env run = env;
  run["PC_KEYS"] = answeringKeys({1, 0}, env) + "{wait 200}{Esc}";
  run["PC_TRACE"] = home.dir + "/trace";
  const auto r = runProcess(builtProgram("trainer/trainer"), {"203"}, run);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lernstand_test::questions(home.dir + "/trace").size(), 3u);
  EXPECT_EQ(readFile(home.record()), garbage);
}

TEST(Recording, AFullDiskLosesNoEarlierRecord) {
  DataHome home;
  const Env env = home.env();
  Env first = env;
  first["PC_KEYS"] = answeringKeys({0, 1}, env) + "{wait 200}{Esc}";
  ASSERT_EQ(runProcess(builtProgram("trainer/trainer"), {"203"}, first).exitCode, 0);
  const Rows before = query(home.record(), "SELECT * FROM tasks ORDER BY id");
  ASSERT_EQ(before.size(), 2u);

  // No file of the program may grow past 40 KB: room for the journal's index (32 KB) and a
  // few pages of the journal, then the disk is full for it.
  Env full = env;
  full["PC_KEYS"] = answeringKeys(std::vector<int>(5, 0), env) + "{wait 200}{Esc}";
  const auto r = runProcess("/bin/sh",
                            {"-c", "trap '' XFSZ; exec prlimit --fsize=40960 '" +
                                       builtProgram("trainer/trainer") + "' 203"},
                            full);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(integrity(home.record()), "ok");
  const Rows after = query(home.record(), "SELECT * FROM tasks ORDER BY id");
  ASSERT_GE(after.size(), before.size());
  EXPECT_LT(after.size(), before.size() + 5) << "the disk was not full";
  EXPECT_EQ(Rows(after.begin(), after.begin() + 2), before);
}

TEST(Recording, SwitchedOffNothingIsRecorded) {
  DataHome home;
  const Env env = home.env();
  Env off = env;
  off["PC_LERNSTAND"] = "off";
  off["PC_KEYS"] = answeringKeys({0}, env) + "{Esc}";
  ASSERT_EQ(runProcess(builtProgram("trainer/trainer"), {"203"}, off).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(home.record()));

  // Switched off in mathe: the record says so.
  {
    lernstand::SqliteStore s(home.record(), lernstand::OpenMode::Create);
    s.setSetting(lernstand::kRecording, "off");
  }
  Env run = env;
  run["PC_KEYS"] = off["PC_KEYS"];
  ASSERT_EQ(runProcess(builtProgram("trainer/trainer"), {"203"}, run).exitCode, 0);
  EXPECT_EQ(query(home.record(), "SELECT count(*) FROM runs"), (Rows{{"0"}}));

  Env bad = env;
  bad["PC_LERNSTAND"] = "vielleicht";
  const auto r = runProcess(builtProgram("trainer/trainer"), {"203"}, bad);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("PC_LERNSTAND"), std::string::npos) << r.err;
}

TEST(Recording, RecordingChangesNothingAProgramShowsOrDoes) {
  struct Case {
    std::string program, args, keys;
  };
  DataHome home;
  const std::vector<Case> cases = {
      {"trainer/trainer", "203", answeringKeys({1, 0, 2}, home.env()) + "{Esc}"},
      {"clocks/clockhands", "", " {F5}{Enter}{F2}{Enter}{Esc}"},
      {"games/computerguess100", "", "{wait 500}VHJ{Esc}"},
  };
  for (const auto& c : cases) {
    std::string outputs[2];
    for (const bool record : {false, true}) {
      const std::string dir = testing_support::tempDir();
      Env e = home.env({{"PC_KEYS", c.keys},
                        {"PC_TRACE", dir + "/trace"},
                        {"PC_SNAPSHOT", dir + "/end.png"},
                        {"PC_LERNSTAND", record ? "on" : "off"}});
      const auto r = runProcess(
          builtProgram(c.program),
          c.args.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.args}, e);
      EXPECT_EQ(r.exitCode, 0) << c.program << r.err;
      outputs[record] = readFile(dir + "/trace") + readFile(dir + "/end.png");
    }
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_TRUE(outputs[0] == outputs[1]) << c.program;
  }
  EXPECT_EQ(query(home.record(), "SELECT program FROM runs ORDER BY id"),
            (Rows{{"trainer"}, {"clockhands"}, {"computerguess100"}}));
}

TEST(Recording, TheClockKeepsEveryJudgedSettingAndTheGamesTheirTries) {
  DataHome home;
  // At 12:10 three steps back show 11:55; two settings are judged, then one more after F2.
  auto clock = runProcess(builtProgram("clocks/clockhands"), {},
                          home.env({{"PC_CLOCK", "2024-03-04T12:10:00"},
                                    {"PC_KEYS", " {F5}{F5}{F5}{Enter}{Enter}{F2}{Enter}{Esc}"},
                                    {"PC_TRACE", home.dir + "/clock"}}));
  ASSERT_EQ(clock.exitCode, 0) << clock.err;
  std::vector<std::string> verdicts;
  for (const auto& f : testing_support::readTrace(home.dir + "/clock"))
    if (f[0] == "text" && f.back().rfind("Das ist", 0) == 0) verdicts.push_back(f.back());
  ASSERT_EQ(verdicts.size(), 3u);
  const Rows settings = query(home.record(),
                              "SELECT attempt, right, target_hour BETWEEN 1 AND 11, "
                              "target_minute BETWEEN 1 AND 59 FROM clock_settings ORDER BY id");
  ASSERT_EQ(settings.size(), 3u);
  int attempt = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const bool right = verdicts[i] == "Das ist richtig.";
    EXPECT_EQ(settings[i],
              (std::vector<std::string>{std::to_string(++attempt), right ? "1" : "0", "1", "1"}));
    if (right) attempt = 0;
  }

  // The computer guesses the number at once.
  ASSERT_EQ(runProcess(builtProgram("games/computerguess100"), {},
                       home.env({{"PC_KEYS", "{wait 500}J{Esc}"}}))
                .exitCode,
            0);
  // Every number from 1 up, until the computer's own: as many tries as it is large.
  std::string keys = "{wait 5000}";
  for (int n = 1; n <= 100; ++n) keys += std::to_string(n) + "{Enter}";
  const auto guess =
      runProcess(builtProgram("games/playerguess100"), {},
                 home.env({{"PC_KEYS", keys + "{Esc}"}, {"PC_TRACE", home.dir + "/g"}}));
  ASSERT_EQ(guess.exitCode, 0) << guess.err;
  std::string secret;
  for (const auto& f : testing_support::readTrace(home.dir + "/g"))
    if (f[0] == "screen" && f.size() >= 6 && f[3] == "15" && f[2] == "14" && !f[5].empty())
      secret = f[5];
  ASSERT_FALSE(secret.empty());
  EXPECT_EQ(query(home.record(),
                  "SELECT r.program, g.largest, g.tries FROM games g JOIN runs r ON r.id = g.run "
                  "ORDER BY g.id"),
            (Rows{{"computerguess100", "100", "1"}, {"playerguess100", "100", secret}}));
}

TEST(Recording, AProgramStartedAloneRecordsForTheLastChosenChild) {
  DataHome home;
  lernstand::Id ben = 0;
  {
    lernstand::SqliteStore s(home.record(), lernstand::OpenMode::Create);
    s.addChild("Anna");
    ben = s.addChild("Ben");
    s.setSetting(lernstand::kLastChild, std::to_string(ben));
  }
  const std::string keys = "{wait 500}J{Esc}";
  // Started alone it says once for whom it records, and so does a program that records nothing.
  const auto alone =
      runProcess(builtProgram("games/computerguess100"), {}, home.env({{"PC_KEYS", keys}}));
  ASSERT_EQ(alone.exitCode, 0);
  EXPECT_EQ(
      alone.err,
      "computerguess100: Es übt Ben (ein anderes Kind: in mathe wählen oder PC_CHILD=NAME)\n");
  const auto clock =
      runProcess(builtProgram("clocks/clockread"), {}, home.env({{"PC_KEYS", "{wait 100}x"}}));
  EXPECT_EQ(clock.err,
            "clockread: Es übt Ben (ein anderes Kind: in mathe wählen oder PC_CHILD=NAME)\n");
  // PC_CHILD names the child; one not set up yet is set up; nothing is said.
  for (const std::string child : {"Anna", "Cleo"}) {
    const auto named = runProcess(builtProgram("games/computerguess100"), {},
                                  home.env({{"PC_KEYS", keys}, {"PC_CHILD", child}}));
    ASSERT_EQ(named.exitCode, 0);
    EXPECT_EQ(named.err, "");
  }
  EXPECT_EQ(query(home.record(),
                  "SELECT c.name FROM runs r JOIN children c ON c.id = r.child ORDER BY r.id"),
            (Rows{{"Ben"}, {"Anna"}, {"Cleo"}}));
}

}  // namespace
