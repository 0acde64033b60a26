#pragma once
// A helper program of the system (lp, lpstat, avahi-browse) run beside the program: started
// from the PATH with an argument vector (never through a shell), its standard input fed, its
// output collected, and ended when the program stops waiting for it.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pc {

class HelperProgram {
 public:
  struct Options {
    bool errorsToo = true;  // its standard error is collected with its output
    // A process group of its own: stopping it ends whatever it started (a script's sleep).
    bool ownGroup = false;
    std::size_t maxOutput = 4096;  // what it writes beyond is dropped
  };
  HelperProgram() = default;
  explicit HelperProgram(Options options) : options_(options) {}
  ~HelperProgram() { abandon(); }
  HelperProgram(const HelperProgram&) = delete;
  HelperProgram& operator=(const HelperProgram&) = delete;

  // Starts argv[0] from the PATH; false with the reason (German) when it cannot be started.
  bool start(const std::vector<std::string>& argv, const std::string& input, std::string& error);
  // Waits up to timeoutMs for the end; true once it has ended.
  bool wait(int timeoutMs);
  bool ended() { return wait(0); }
  int exitCode() const { return exitCode_; }
  const std::string& output() const { return output_; }
  // The first line of what it wrote, for a report.
  std::string firstLine() const { return output_.substr(0, output_.find('\n')); }
  // Stops waiting for it: a helper still running is ended.
  void abandon();

 private:
  static bool fail(std::string& error);
  void collect();

  Options options_;
  pid_t pid_ = -1;
  int out_ = -1;
  int exitCode_ = -1;
  std::string output_;
};

}  // namespace pc
