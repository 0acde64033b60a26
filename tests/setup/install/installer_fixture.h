#pragma once
// An installation disk as A:, a hard disk as C: (the current directory), a second one as D:,
// and a headless installer run over them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/dos/dos.h"
#include "setup/setup_app.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"

class InstallerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    root_ = std::filesystem::canonical(testing_support::tempDir()).string();
    disk_ = root_ + "/disk";
    c_ = root_ + "/c";
    d_ = root_ + "/d";
    for (const auto& dir : {disk_, c_, d_}) std::filesystem::create_directories(dir);
    pc::dos::useDrives("A=" + disk_ + ";C=" + c_ + ";D=" + d_);
    std::filesystem::current_path(c_);
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  void onDisk(const std::string& name, const std::string& content) {
    const auto p = std::filesystem::path(disk_) / name;
    std::filesystem::create_directories(p.parent_path());
    testing_support::writeFile(p.string(), content);
  }
  std::string snap(const std::string& name) const { return "{snap " + root_ + "/" + name + "}"; }
  std::string snapped(const std::string& name) const {
    return testing_support::readFile(root_ + "/" + name);
  }

  // Loads script from A:\SETUP.INF and runs body on the application with target as the
  // target directory; the exit code the run ends with (0 when body returns).
  int run(const std::string& script, const std::string& keys,
          const std::function<void(setup::SetupApp&)>& body,
          const std::string& target = "C:\\WOBBEL") {
    testing_support::writeFile(disk_ + "/SETUP.INF", script);
    testing_support::HeadlessOptions o;
    o.keys = keys;
    o.name = "setup";
    testing_support::HeadlessSession session(o);
    try {
      setup::SetupApp app("A:\\SETUP.EXE");
      app.targetDirectory = target;
      body(app);
      return 0;
    } catch (const pc::ProgramExit& e) {
      return e.code;
    }
  }

  std::filesystem::path saved_;
  std::string root_, disk_, c_, d_;
};
