// Programs run in a real window as a user runs them: on SDL's offscreen driver, and on an X
// server of the test's own (Xvfb) where the window can be destroyed from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/run_process.h"

namespace {

using testing_support::builtProgram;
using testing_support::readFile;
using testing_support::runProcess;

// Seven solved tasks of topic 203 and their pauses, whatever the tasks are: every answer
// from 0 to 6 is tried, and every key comes long after the one before, so that the pause
// runs to its end.
std::string answersAndPauses() {
  std::string keys;
  for (int task = 0; task < 40; ++task)
    for (char digit = '0'; digit <= '6'; ++digit)
      keys += std::string("{wait 50000}") + digit + "{wait 50000}{Enter}";
  return keys + "{Esc}";
}

TEST(ProgramInWindow, SameKeysAndClockGiveTheSameRunAsHeadless) {
  const std::string dir = testing_support::tempDir();
  std::map<std::string, std::string> env = {
      {"PC_CLOCK", "2024-03-04T10:00:00"}, {"PC_KEYS", answersAndPauses()}, {"PC_AUDIO", "off"}};
  env["PC_VIDEO"] = "headless";
  env["PC_TRACE"] = dir + "/headless.txt";
  auto r = runProcess(builtProgram("trainer/trainer"), {"203"}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  env["PC_VIDEO"] = "window";
  env["SDL_VIDEODRIVER"] = "offscreen";
  env["PC_TRACE"] = dir + "/window.txt";
  // Thousands of pictures, which a sanitizer build takes most of a minute to draw, far longer
  // on a busy machine.
  r = runProcess(builtProgram("trainer/trainer"), {"203"}, env, 240000);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const auto headless = testing_support::readTrace(dir + "/headless.txt");
  const auto window = testing_support::readTrace(dir + "/window.txt");
  int pauseSteps = 0;
  for (const auto& line : headless) pauseSteps += line == std::vector<std::string>{"delay", "15"};
  EXPECT_EQ(pauseSteps, 7 * 1200);  // the run went through seven whole pauses
  ASSERT_EQ(window.size(), headless.size());
  for (std::size_t i = 0; i < headless.size(); ++i)
    ASSERT_EQ(window[i], headless[i]) << "trace line " << i + 1;
}

std::string onPath(const std::string& program) {
  for (const auto& dir :
       testing_support::splitText(std::getenv("PATH") ? std::getenv("PATH") : "", ':'))
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  return {};
}

// An X server for one test, on the first free display.
class Xvfb {
 public:
  Xvfb() {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    for (char c; poll(&p, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n';) number += c;
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool appears(const std::string& file) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(file))
    if (std::chrono::steady_clock::now() > giveUp)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

// As `xdotool windowclose` does it: XDestroyWindow, no polite request first.
TEST(ProgramInWindow, WindowDestroyedFromOutsideEndsLikeAnyCloseWithCodeZeroAndNoMessage) {
  const std::string xdotool = onPath("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed (scripts/deps.sh installs it)";
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const std::string dir = testing_support::tempDir();
  const std::map<std::string, std::string> x = {
      {"DISPLAY", server.display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}};
  std::map<std::string, std::string> env = x;
  env.insert({{"PC_VIDEO", "window"},
              {"PC_AUDIO", "off"},
              {"PC_CLOCK", "2024-03-04T09:05:00"},
              {"PC_KEYS", "p{snap " + dir + "/waiting.png}"},  // the protocol on, then the keyboard
              {"PC_LPT1", "file:" + dir + "/lpt1"},
              {"PC_SNAPSHOT", dir + "/end.png"},
              {"XDG_DATA_HOME", dir},
              {"PC_CHILD", "Mia"}});
  testing_support::ProcessResult run;
  std::jthread program(
      [&] { run = runProcess(builtProgram("trainer/trainer"), {"204"}, env, 30000); });
  ASSERT_TRUE(appears(dir + "/waiting.png"));
  // The title names the program in German with its topic, and who practises (found by the
  // Latin-1 title, which has a hyphen for the dash; read as UTF-8).
  const auto found =
      runProcess(xdotool, {"search", "--sync", "--name", "^Rechentrainer 204 - Mia$"}, x, 30000);
  const auto ids = testing_support::splitText(found.out, '\n');
  ASSERT_FALSE(ids.empty()) << found.err;
  EXPECT_EQ(runProcess(xdotool, {"getwindowname", ids.front()}, x, 30000).out,
            "Rechentrainer 204 – Mia\n");
  const auto closed = runProcess(xdotool, {"windowclose", ids.front()}, x, 30000);
  program.join();
  EXPECT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // The same clean-up as at Esc: the protocol ends with its form feed, the snapshot is written.
  const std::string printed = readFile(dir + "/lpt1");
  EXPECT_NE(printed.find("P R O T O K O L L"), std::string::npos);
  EXPECT_TRUE(printed.ends_with("\f\r\n"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/end.png"));
}

}  // namespace
