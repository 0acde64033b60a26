/*
 * Runs a helper program with pipes on its standard input and output. start() spawns it and hands
 * over the whole input; wait() then alternates between emptying the output pipe and asking whether
 * the helper has ended, and abandon() kills and reaps one still running. A pid_ of -1 means there
 * is no process left to reap, an out_ of -1 that the output pipe is closed.
 */
#include "platform/process/helper_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace pc {

// Reads errno, so it suits pipe2 but not posix_spawnp, which returns its error code instead.
bool HelperProgram::fail(std::string& error) {
  error = std::string("ein Hilfsprogramm lässt sich nicht starten: ") + std::strerror(errno);
  return false;
}

bool HelperProgram::start(const std::vector<std::string>& argv, const std::string& input,
                          std::string& error) {
  int in[2], out[2];
  // With O_CLOEXEC the helper keeps only the copies made by dup2. If it inherited in[1], it would
  // hold its own input open and never see the end of it.
  if (pipe2(in, O_CLOEXEC) != 0) return fail(error);
  if (pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return fail(error);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (options_.errorsToo)
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options_.ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the helper's pid, which abandon() relies on to
    // signal the group.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  out_ = out[0];
  // Lets collect() return when the pipe is empty instead of blocking past the timeout of wait().
  fcntl(out_, F_SETFL, O_NONBLOCK);
  if (rc != 0) {
    ::close(in[1]);
    pid_ = -1;
    error = argv[0] + " lässt sich nicht starten: " + std::strerror(rc);
    return false;
  }
  // Inputs are small, well inside the pipe's buffer; a helper that ends without reading
  // must not take the program down with SIGPIPE.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  for (std::size_t done = 0; done < input.size();) {
    ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    // A helper that closed its input early is no error here: the rest is dropped and start() still
    // succeeds.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  sigaction(SIGPIPE, &saved, nullptr);
  ::close(in[1]);
  return true;
}

bool HelperProgram::wait(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    collect();
    if (pid_ < 0) return true;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    // An error other than EINTR also counts as ended, since there is no child left to wait for.
    // The exit code is then -1, as it is after death by a signal.
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      exitCode_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      // Picks up what was written between the last read and the end.
      collect();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void HelperProgram::abandon() {
  if (pid_ > 0) {
    // A negative pid addresses the whole process group.
    kill(options_.ownGroup ? -pid_ : pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

void HelperProgram::collect() {
  if (out_ < 0) return;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      // Reading goes on past the limit so that the helper does not block on a full pipe. With 4000
      // bytes kept, a limit of 4096 and 512 read, 96 are appended.
      if (output_.size() < options_.maxOutput)
        output_.append(buf,
                       std::min(static_cast<std::size_t>(n), options_.maxOutput - output_.size()));
      continue;
    }
    // Zero means that every writer has closed the pipe; with a mere lack of data read returns -1,
    // and out_ stays open for the next round.
    if (n == 0) {
      ::close(out_);
      out_ = -1;
    }
    return;
  }
}

}  // namespace pc
