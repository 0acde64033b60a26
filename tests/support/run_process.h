#pragma once
// Runs a built program as a child process, as a user would, and collects what it did.
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exitCode = -1;  // -1 when killed by a signal or the time ran out
  std::string out, err;
};

// Runs exe with args; env adds (or, with an empty value, keeps) variables. Kills it after
// timeoutMs. Standard input is /dev/null unless input is given. Unless env names
// XDG_DATA_HOME, the program keeps its data (the Lernstand, printed PDFs) in testDataHome(),
// never in the user's own.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, int timeoutMs = 60000,
                         const std::string& input = {});

// For a child that must behave as the shipped program does where a sanitizer build differs
// (its own crash handler, a run under ptrace): this process's ASAN_OPTIONS with options after
// them, which win, as an entry of env. Builds without sanitizers ignore it.
std::pair<const std::string, std::string> asanOptions(const std::string& options);

// Path of a program in the build tree (WOBBEL_BUILD_DIR), e.g. "trainer/trainer".
std::string builtProgram(const std::string& relativePath);
std::string sourceDir();
// A data directory of this test process's own, made on first use.
std::string testDataHome();
// A fresh temporary directory, removed at process exit.
std::string tempDir();
std::string readFile(const std::string& path);
// The parts of s between the separators.
std::vector<std::string> splitText(const std::string& s, char sep);
// The lines of a PC_TRACE file, each split into its tab-separated fields (kind first).
std::vector<std::vector<std::string>> readTrace(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace testing_support
