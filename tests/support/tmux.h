#pragma once
// A program run in a real terminal: a private tmux server with one window of a given size,
// keys sent with send-keys, the screen read with capture-pane.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class TmuxTerminal {
 public:
  // False when tmux is not installed (tests then skip).
  static bool available();

  TmuxTerminal();
  ~TmuxTerminal();  // ends the server and everything in it
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Starts command (run by /bin/sh) in a window of cols x rows; false on failure.
  bool start(const std::string& command, int cols = 80, int rows = 25);
  // Runs exe in the window under a bash wrapper that writes, into dir, the terminal
  // settings before and after the run ("stty.before", "stty.after") and then the exit code
  // ("rc"), and stays open afterwards so the screen can still be read.
  bool startProgram(const std::string& exe, const std::map<std::string, std::string>& env,
                    const std::string& dir, int cols = 80, int rows = 25);
  // The program's process id while it runs (the wrapper's child), else -1.
  int programPid();
  // The exit code from "rc" once the program has ended, else -1 after timeoutMs.
  int waitForExit(int timeoutMs = 10000);

  // tmux key names ("Escape", "Up", "F1", "C-c") or literal text with literal = true.
  void sendKeys(const std::vector<std::string>& keys, bool literal = false);
  // The visible screen as UTF-8 lines; with escapes, with the colour sequences as well.
  std::string screen(bool escapes = false);
  std::vector<std::string> lines();
  void resize(int cols, int rows);
  // The process id of the window's first process.
  int panePid();

  // Polls cond until it holds or timeoutMs pass.
  static bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 10000);

 private:
  std::string tmux(const std::vector<std::string>& args, int* exitCode = nullptr);
  std::string socket_;
  std::string dir_;
  bool started_ = false;
};

}  // namespace testing_support
