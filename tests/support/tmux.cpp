/*
 * Drives a terminal by running the tmux client once per command through runProcess, each time
 * naming the object's own server socket. start() brings the server up, and the other calls then
 * talk to its window; the destructor takes the server down. startProgram() wraps the program in a
 * generated script that leaves its results as files in dir_, and waitForExit() polls for the last
 * of these. Because the screen changes on its own time, callers combine screen() with waitUntil().
 */
#include "tests/support/tmux.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/run_process.h"

namespace testing_support {

namespace {
std::string tmuxPath() {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to the two usual directories; empty entries in PATH are passed over
  // below.
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/tmux";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// UTF-8 for the server and the clients, whatever the caller's locale.
const std::map<std::string, std::string> kEnv = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
}  // namespace

bool TmuxTerminal::available() { return !tmuxPath().empty(); }

TmuxTerminal::TmuxTerminal() {
  static std::atomic<int> counter{0};
  // The process id separates test processes running side by side, the counter separates objects
  // within one process.
  socket_ = "wobbel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

TmuxTerminal::~TmuxTerminal() {
  if (started_) tmux({"kill-server"});
}

std::string TmuxTerminal::tmux(const std::vector<std::string>& args, int* exitCode) {
  // -L selects the private server, and /dev/null as configuration keeps the user's own tmux
  // settings out of the tests.
  std::vector<std::string> all = {"-u", "-L", socket_, "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  const ProcessResult r = runProcess(tmuxPath(), all, kEnv, 10000);
  if (exitCode) *exitCode = r.exitCode;
  return r.out;
}

bool TmuxTerminal::start(const std::string& command, int cols, int rows) {
  int code = -1;
  tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), command},
       &code);
  // Set even when new-session failed, so the destructor sends kill-server in that case as well.
  started_ = true;
  if (code != 0) return false;
  // The window keeps the size asked for, whatever clients attach.
  tmux({"set-option", "-g", "window-size", "manual"});
  tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  return true;
}

bool TmuxTerminal::startProgram(const std::string& exe,
                                const std::map<std::string, std::string>& env,
                                const std::string& dir, int cols, int rows) {
  dir_ = dir;
  // waitForExit() takes the mere existence of rc as the end of the program, so one left by an
  // earlier run in dir must go first.
  std::filesystem::remove(dir + "/rc");
  std::string script = "#!/bin/bash\n";
  for (const auto& [k, v] : env) script += "export " + k + "='" + v + "'\n";
  script += "stty -g > '" + dir + "/stty.before'\n";
  script += "'" + exe + "'\n";
  script += "code=$?\n";
  script += "stty -g > '" + dir + "/stty.after'\n";
  // The code is written under another name and then renamed, so a poller that sees rc finds it
  // complete.
  script += "echo $code > '" + dir + "/rc.tmp' && mv '" + dir + "/rc.tmp' '" + dir + "/rc'\n";
  // exec puts sleep in the place of bash under the same process id. The pane stays open for up to
  // 600 seconds, and with no child left programPid() gives -1.
  script += "exec sleep 600\n";
  const std::string path = dir + "/run.sh";
  writeFile(path, script);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return start("'" + path + "'", cols, rows);
}

int TmuxTerminal::programPid() {
  const int shell = panePid();
  if (shell <= 0) return -1;
  // The kernel lists the child ids separated by blanks, and atoi takes the first. When the file
  // cannot be read the text is empty, which also gives -1.
  const std::string children =
      readFile("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  return children.empty() ? -1 : std::atoi(children.c_str());
}

int TmuxTerminal::waitForExit(int timeoutMs) {
  const std::string rc = dir_ + "/rc";
  if (!waitUntil([&] { return std::filesystem::exists(rc); }, timeoutMs)) return -1;
  return std::atoi(readFile(rc).c_str());
}

void TmuxTerminal::sendKeys(const std::vector<std::string>& keys, bool literal) {
  std::vector<std::string> args = {"send-keys"};
  // With -l tmux types the characters themselves: "Up" becomes the letters U and p, not the arrow
  // key.
  if (literal) args.push_back("-l");
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

std::string TmuxTerminal::screen(bool escapes) {
  std::vector<std::string> args = {"capture-pane", "-p"};
  if (escapes) args.push_back("-e");
  return tmux(args);
}

std::vector<std::string> TmuxTerminal::lines() {
  std::vector<std::string> out;
  std::istringstream in(screen());
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

void TmuxTerminal::resize(int cols, int rows) {
  tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

int TmuxTerminal::panePid() {
  const std::string out = tmux({"display-message", "-p", "#{pane_pid}"});
  return out.empty() ? -1 : std::atoi(out.c_str());
}

bool TmuxTerminal::waitUntil(const std::function<bool()>& cond, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so it is tried at least once even with a timeout of
  // 0, and then about every 20 ms.
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testing_support
