/*
 * Starts a child with its three standard streams on pipes, feeds it its input, then gathers both
 * outputs under a deadline and turns the wait status into an exit code. Temporary directories go
 * into one process-wide list and are deleted at exit; the child's default data directory is one of
 * them. The file readers give an empty result for a file that cannot be opened, so a caller cannot
 * tell it from an empty one.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {
// Must stay declared before gCleanup: statics are destroyed in reverse order, so the list still
// exists when ~Cleanup() walks it.
std::vector<std::string> gTempDirs;
struct Cleanup {
  ~Cleanup() {
    for (const auto& d : gTempDirs) {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
} gCleanup;
}  // namespace

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, int timeoutMs,
                         const std::string& input) {
  // Resolved before the fork, so that the directory is made and listed for removal in this
  // process; the parent would not know of one made in the child.
  const std::string dataHome = env.count("XDG_DATA_HOME") ? "" : testDataHome();
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) || pipe(errPipe) || pipe(inPipe)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child's own copy of inPipe[1] must go too, or its standard input would never reach end
    // of file.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
    if (!dataHome.empty()) setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached when execv fails. _exit skips static destructors, so the child's copy of gCleanup
    // does not delete the parent's directories.
    _exit(127);
  }
  // With a write end still open here, read() below would not see end of file when the child ends.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  if (!input.empty()) {
    ssize_t ignored = write(inPipe[1], input.data(), input.size());
    (void)ignored;
  }
  close(inPipe[1]);
  ProcessResult r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll() skips negative descriptors, so the finished stream drops out while the other is
        // still read.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return r;
}

std::pair<const std::string, std::string> asanOptions(const std::string& options) {
  const char* own = std::getenv("ASAN_OPTIONS");
  return {"ASAN_OPTIONS", own && *own ? std::string(own) + ":" + options : options};
}

std::string builtProgram(const std::string& relativePath) {
  const char* dir = std::getenv("WOBBEL_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/" + relativePath;
}

std::string sourceDir() { return WOBBEL_SOURCE_DIR; }

std::string testDataHome() {
  static const std::string dir = tempDir();
  return dir;
}

std::string tempDir() {
  // mkdtemp overwrites the X's in place, so tmpl then holds the real path.
  std::string tmpl = (std::filesystem::temp_directory_path() / "wobbel-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  gTempDirs.push_back(tmpl);
  return tmpl;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Empty parts in the middle are kept, but a separator at the end adds none: "a,,b," split at ','
// gives "a", "" and "b", and an empty s gives no parts.
std::vector<std::string> splitText(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

std::vector<std::vector<std::string>> readTrace(const std::string& path) {
  std::vector<std::vector<std::string>> out;
  for (const auto& line : splitText(readFile(path), '\n'))
    if (!line.empty()) out.push_back(splitText(line, '\t'));
  return out;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace testing_support
