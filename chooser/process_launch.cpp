// Programs started as processes of their own: found beside mathe or along PATH, run with
// fork and exec while mathe waits.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "chooser/launch.h"
#include "platform/runtime/host.h"

extern char** environ;

namespace chooser {

namespace {
bool executable(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The child was stopped (Ctrl+Z): mathe stops as well, so that the shell sees the job stop and
// takes the terminal; once continued, it makes sure the child runs on too.
void stopWithChild(pid_t child) {
  struct sigaction stop {
  }, old{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &old);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &old, nullptr);
  kill(child, SIGCONT);
}

// Waits for the child's end, stopping and continuing along with it.
int waitForEnd(pid_t child, bool& ended) {
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(child, &status, WUNTRACED);
    if (w < 0 && errno == EINTR) continue;
    ended = w == child;
    if (ended && WIFSTOPPED(status)) {
      stopWithChild(child);
      continue;
    }
    return status;
  }
}
}  // namespace

std::string findProgram(const std::string& name) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && executable(self.parent_path() / name)) return (self.parent_path() / name).string();
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (executable(candidate)) return candidate.string();
  }
  return {};
}

ChildResult runChild(const std::string& path, const std::vector<std::string>& args, bool graphics) {
  pc::Host& h = pc::host();
  const bool fullScreen = h.video() && h.video()->fullScreen();
  std::vector<std::string> env = childEnvironment(environ, graphics, h.videoKind(), fullScreen);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  h.suspendVideo();
  ChildResult result;
  // Ctrl+C while the child runs is meant for the child; mathe stays. Ctrl+Z is the child's
  // too: mathe stops only once the child has stopped.
  constexpr std::array<int, 3> kChildSignals = {SIGINT, SIGQUIT, SIGTSTP};
  std::array<struct sigaction, kChildSignals.size()> old{};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < kChildSignals.size(); ++i)
    sigaction(kChildSignals[i], &ignore, &old[i]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int sig : kChildSignals) signal(sig, SIG_DFL);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid > 0) {
    bool ended = false;
    const int status = waitForEnd(pid, ended);
    result.started = ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  for (std::size_t i = 0; i < kChildSignals.size(); ++i)
    sigaction(kChildSignals[i], &old[i], nullptr);
  h.resumeVideo();
  return result;
}

}  // namespace chooser
