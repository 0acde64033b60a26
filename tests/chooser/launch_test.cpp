/*
 * Checks what mathe hands to the programs it starts and how it finds them. The environment tests
 * build a null-terminated array of C strings, as a process gets it, and compare the whole
 * resulting list, so the order counts as well as the content. The lookup test puts two folders of
 * its own on PATH and sets the old value back at the end.
 */
#include "chooser/launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/run_process.h"

namespace {

using pc::VideoKind;

TEST(ChildEnvironment, MatheKeepsItsScriptAndSnapshotAndTheChildShowsWhereItCan) {
  // PC_KEYSX begins like PC_KEYS and has to survive, so a variable is dropped by its whole name
  // and not by a prefix.
  std::string vars[] = {"HOME=/home/anna",   "PC_KEYS={Enter}", "PC_SNAPSHOT=a.png",
                        "PC_VIDEO=terminal", "PC_TRACE=t",      "PC_KEYSX=kept"};
  // The pointers lead into the strings of vars, which must outlive env and stay unchanged.
  std::vector<char*> env;
  for (auto& v : vars) env.push_back(v.data());
  env.push_back(nullptr);
  struct Case {
    bool graphics;
    VideoKind mathe;
    std::string video;
  };
  for (const Case& c : {Case{true, VideoKind::Terminal, "PC_VIDEO=window"},
                        Case{false, VideoKind::Terminal, "PC_VIDEO=terminal"},
                        Case{false, VideoKind::Window, "PC_VIDEO=window"},
                        Case{true, VideoKind::Window, "PC_VIDEO=window"},
                        Case{true, VideoKind::Headless, "PC_VIDEO=headless"},
                        Case{false, VideoKind::Headless, "PC_VIDEO=headless"}}) {
    // What is kept comes first in its old order; PC_VIDEO is taken out of its place and put at the
    // end.
    std::vector<std::string> want{"HOME=/home/anna", "PC_TRACE=t", "PC_KEYSX=kept", c.video};
    if (c.mathe == VideoKind::Window) want.push_back("PC_FULLSCREEN=off");
    EXPECT_EQ(chooser::childEnvironment(env.data(), c.graphics, c.mathe), want);
  }
}

// A program started from mathe's window fills the screen when mathe's window does, and only
// then; from a terminal the setting goes on as it was.
TEST(ChildEnvironment, FullScreenGoesOnFromMathesWindow) {
  std::string vars[] = {"PC_FULLSCREEN=on", "HOME=/home/anna"};
  std::vector<char*> env;
  for (auto& v : vars) env.push_back(v.data());
  env.push_back(nullptr);
  struct Case {
    VideoKind mathe;
    bool fullScreen;
    std::vector<std::string> want;
  } cases[] = {
      {VideoKind::Window, true, {"HOME=/home/anna", "PC_VIDEO=window", "PC_FULLSCREEN=on"}},
      {VideoKind::Window, false, {"HOME=/home/anna", "PC_VIDEO=window", "PC_FULLSCREEN=off"}},
      {VideoKind::Terminal, false, {"PC_FULLSCREEN=on", "HOME=/home/anna", "PC_VIDEO=window"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooser::childEnvironment(env.data(), true, c.mathe, c.fullScreen), c.want);
}

TEST(FindProgram, TheFirstExecutableAlongPath) {
  namespace fs = std::filesystem;
  // Folder a comes first on PATH, but its clockset lacks the execute bit, so the search has to go
  // on to b.
  const std::string a = testing_support::tempDir(), b = testing_support::tempDir();
  testing_support::writeFile(a + "/clockset", "not executable");
  testing_support::writeFile(b + "/clockset", "#!/bin/sh\n");
  fs::permissions(b + "/clockset", fs::perms::owner_all);
  fs::create_directory(a + "/trainer");  // a directory is no program
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", (a + ":" + b).c_str(), 1);
  EXPECT_EQ(chooser::findProgram("clockset"), b + "/clockset");
  EXPECT_EQ(chooser::findProgram("trainer"), "");
  EXPECT_EQ(chooser::findProgram("nowhere"), "");
  // PATH belongs to the whole test process; the checks above don't return early, so this line is
  // reached even when one fails.
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
