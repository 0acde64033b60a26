/*
 * Drives the keyboard calls with scripted keys and checks what they return and how the simulated
 * clock moves. The first tests run in this process on a headless session: a blocking read jumps
 * ahead to the next key, while a key test that finds none moves time on by one millisecond. The
 * KeyEcho tests start a separate program instead, hand it the script and other settings in
 * environment variables and compare exit code, output and files.
 */
#include "platform/keyboard/keyboard.h"

#include <gtest/gtest.h>

#include "tests/support/headless.h"
#include "tests/support/run_process.h"

using testing_support::HeadlessOptions;
using testing_support::HeadlessSession;

TEST(Keyboard, ExtendedKeysReadAsZeroThenScanCode) {
  HeadlessSession s(HeadlessOptions{.keys = "a{F10}{Enter}"});
  EXPECT_EQ(pc::readKey(), 'a');
  EXPECT_EQ(pc::readKey(), 0);
  // The scan code of F10 is still waiting between the two reads, so the key test is true.
  EXPECT_TRUE(pc::keyPressed());
  EXPECT_EQ(pc::readKey(), 68);
  EXPECT_EQ(pc::readKey(), 13);
}

TEST(Keyboard, BlockingReadJumpsToTheScriptedKey) {
  HeadlessSession s(HeadlessOptions{.keys = "{wait 500}x{wait 20}y"});
  EXPECT_EQ(pc::readKey(), 'x');
  EXPECT_EQ(s.host().clock().elapsedMs(), 500);
  // The 5 ms come out of the wait of 20, so y arrives at 500 + 20 = 520, not at 525.
  pc::delay(5);
  EXPECT_EQ(pc::readKey(), 'y');
  EXPECT_EQ(s.host().clock().elapsedMs(), 520);
}

TEST(Keyboard, KeyTestWithoutKeyAdvancesOneMillisecond) {
  HeadlessSession s(HeadlessOptions{.keys = "{wait 3}k"});
  EXPECT_FALSE(pc::keyPressed());
  EXPECT_FALSE(pc::keyPressed());
  EXPECT_FALSE(pc::keyPressed());
  EXPECT_EQ(s.host().clock().elapsedMs(), 3);
  EXPECT_TRUE(pc::keyPressed());
  EXPECT_EQ(pc::readKey(), 'k');
}

TEST(Keyboard, SkipJumpsTheSimulatedClockAndLaterWaitsCountFromThere) {
  HeadlessSession s(HeadlessOptions{.keys = "a{skip 900000}{wait 3}b"});
  EXPECT_EQ(pc::readKey(), 'a');
  // This test takes the skip: 900000 ms are 15 minutes, so a start at 10:00 becomes 10:15.
  // Together with the two false tests below it uses up the wait of 3.
  EXPECT_FALSE(pc::keyPressed());
  EXPECT_EQ(s.host().clock().peekTime(), (pc::Time{10, 15, 0, 0}));
  EXPECT_FALSE(pc::keyPressed());
  EXPECT_FALSE(pc::keyPressed());
  EXPECT_TRUE(pc::keyPressed());
  EXPECT_EQ(pc::readKey(), 'b');
  EXPECT_EQ(s.host().clock().elapsedMs(), 900003);
}

TEST(Keyboard, ExhaustedScriptEndsTheRunWithCode3AfterTrailingWait) {
  HeadlessSession s(HeadlessOptions{.keys = "a{wait 2}"});
  EXPECT_EQ(pc::readKey(), 'a');
  // The trailing wait of 2 covers two tests; the third finds nothing left and throws.
  EXPECT_FALSE(pc::keyPressed());
  EXPECT_FALSE(pc::keyPressed());
  try {
    pc::keyPressed();
    ADD_FAILURE() << "no exit";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
}

// The small program keyecho reads keys until Esc and prints them; it stands for any program.
class KeyEcho : public ::testing::Test {
 protected:
  testing_support::ProcessResult run(const std::string& keys,
                                     std::map<std::string, std::string> env = {}) {
    // try_emplace keeps what the caller has put in env, so these are defaults that a test can
    // override.
    env.try_emplace("PC_VIDEO", "headless");
    env.try_emplace("PC_KEYS", keys);
    env.try_emplace("PC_CLOCK", "2024-03-04T10:00:00");
    return testing_support::runProcess(testing_support::builtProgram("tests/platform/keyecho"), {},
                                       env, 20000);
  }
};

TEST_F(KeyEcho, ReadsScriptedKeysUntilEsc) {
  auto r = run("ab{Up}{Esc}");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "97\n98\n0 72\n27\n");
}

TEST_F(KeyEcho, ExhaustionWritesSnapshotTraceAndMessage) {
  std::string dir = testing_support::tempDir();
  auto r = run("a{snap " + dir + "/mid.txt}b",
               {{"PC_SNAPSHOT", dir + "/end.txt"}, {"PC_TRACE", dir + "/trace"}});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "keyecho: Das Tastenskript ist aufgebraucht\n");
  EXPECT_EQ(testing_support::readFile(dir + "/mid.txt").substr(0, 8), "Taste: a");
  EXPECT_EQ(testing_support::readFile(dir + "/end.txt").substr(0, 8), "Taste: b");
  // The screen is drawn before each read, also before the one that finds the script empty, so two
  // keys give three screens.
  EXPECT_EQ(testing_support::readFile(dir + "/trace"),
            "screen\t1\t1\t7\t0\tTaste: \nkey\ta\nscreen\t1\t1\t7\t0\tTaste: "
            "a\nkey\tb\nscreen\t1\t1\t7\t0\tTaste: b\n");
}

TEST_F(KeyEcho, BadSettingsAreRefusedAtStartWithCode2) {
  struct Case {
    std::string var, value, mentions;
  } cases[] = {{"PC_KEYS", "{Entr}", "{Entr}"},         {"PC_CLOCK", "yesterday", "PC_CLOCK"},
               {"PC_VIDEO", "vga", "PC_VIDEO"},         {"PC_AUDIO", "loud", "PC_AUDIO"},
               {"PC_SCALE", "0", "PC_SCALE"},           {"PC_SCALE", "Whole", "PC_SCALE"},
               {"PC_FULLSCREEN", "ja", "PC_FULLSCREEN"}};
  for (const auto& c : cases) {
    auto r = run("{Esc}", {{c.var, c.value}});
    EXPECT_EQ(r.exitCode, 2) << c.var;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    // No output means that the program stopped before it read a key.
    EXPECT_EQ(r.out, "") << c.var;
  }
}
