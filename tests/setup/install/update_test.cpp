// Updating a working installation: from disks laid out by diskpack, with setup run as the
// program a parent starts. Whatever goes wrong, the programs that were there stay as they were.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/codec/explode.h"
#include "tests/support/run_process.h"

extern char** environ;

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// A program's content in a version: text that packs, with the version in it.
std::string version(const std::string& name, int v, std::size_t size = 40000) {
  std::string s;
  while (s.size() < size)
    s += name + " Version " + std::to_string(v) + " Zeile " + std::to_string(s.size()) + "\n";
  return s;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const char* kScript =
    "[SETUP]\r\n"
    "CAPTION = Installation\r\n"
    "DEFDIR = C:\\WOBBEL\r\n"
    "EXIT = \"Fertig.\"\r\n"
    "ERROR = \"Abgebrochen.\"\r\n"
    "[DISKS]\r\n"
    "1 = DISK1, Diskette 1\r\n"
    "[FILES]\r\n"
    "1:A.EXE, Programm A, , %A\r\n"
    "1:B.EXE, Programm B, , %B\r\n"
    "1:C.EXE, Programm C, , %C\r\n"
    "[INI]\r\n"
    "C:\\WOBBEL.INI, Installation, Verzeichnis, {DIR}\r\n";

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing_support::tempDir()).string();
    c_ = root_ + "/c";
    fs::create_directories(c_ + "/WOBBEL");
  }

  // Lays out the disks for version v of the three programs (sizes in bytes), packed or not.
  void layOut(int v, bool packed = true, std::size_t size = 40000) {
    const std::string files = root_ + "/files" + std::to_string(v);
    fs::create_directories(files);
    for (const char* name : {"A.EXE", "B.EXE", "C.EXE"})
      writeFile(files + "/" + name, version(name, v, size));
    std::string script = kScript;
    for (const char* mark : {"%A", "%B", "%C"})
      script.replace(script.find(mark), 2, packed ? "PACK" : "");
    writeFile(files + "/SETUP.INF", script);
    disks_ = root_ + "/disks" + std::to_string(v);
    fs::remove_all(disks_);
    const auto r = testing_support::runProcess(
        testing_support::builtProgram("tools/diskpack/diskpack"),
        {"disks", files + "/SETUP.INF", disks_, "--from", files, "--from",
         fs::path(testing_support::builtProgram("setup/setup")).parent_path().string()},
        {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  std::map<std::string, std::string> env(const std::string& keys) const {
    return {{"PC_VIDEO", "headless"}, {"PC_DRIVES", "A=" + disks_ + ";C=" + c_}, {"PC_KEYS", keys}};
  }
  std::string setupProgram() const { return disks_ + "/DISK1/setup"; }

  // Installs with welcome and target confirmed; keys follows for the boxes at the end.
  testing_support::ProcessResult install(const std::string& keys = "{Enter}") {
    return testing_support::runProcess(setupProgram(), {}, env("{Enter}{Enter}" + keys), 60000);
  }

  std::string installed(const char* name) const { return readFile(c_ + "/WOBBEL/" + name); }

  // The names in the target folder that are no file of the installation.
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(c_ + "/WOBBEL")) {
      const std::string n = e.path().filename().string();
      if (n != "A.EXE" && n != "B.EXE" && n != "C.EXE" && n != "SETUP.LOG") out.push_back(n);
    }
    return out;
  }
  std::string snap(const std::string& name) const { return "{snap " + root_ + "/" + name + "}"; }
  std::string snapped(const std::string& name) const { return readFile(root_ + "/" + name); }

  std::string root_, c_, disks_;
};

// The packed B.EX$ with a byte in its middle changed so that it still unpacks, to other
// content: only the checksum can tell.
bool damageUnnoticed(const std::string& path) {
  const std::string packed = readFile(path);
  for (std::size_t at = packed.size() / 2; at < packed.size() - 16; ++at) {
    std::string changed = packed;
    changed[at] = static_cast<char>(changed[at] ^ 0x10);
    std::vector<std::uint8_t> out;
    const auto status = pc::codec::explodeBuffer(
        std::span(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()), out);
    if (status == pc::codec::CodecStatus::ok &&
        std::string(out.begin(), out.end()) != version("B.EXE", 2)) {
      writeFile(path, changed);
      return true;
    }
  }
  return false;
}

TEST_F(Update, ADamagedDiskLeavesTheOldProgramsAndSaysWhy) {
  struct Case {
    const char* what;
    bool packed;
    std::function<bool(const std::string& disk)> damage;
  };
  const Case cases[] = {
      {"packed file cut short", true,
       [](const std::string& disk) {
         fs::resize_file(disk + "/B.EX$", fs::file_size(disk + "/B.EX$") / 2);
         return true;
       }},
      {"packed file changed in the middle", true,
       [](const std::string& disk) { return damageUnnoticed(disk + "/B.EX$"); }},
      {"plain file changed in the middle", false,
       [](const std::string& disk) {
         std::string plain = readFile(disk + "/B.EXE");
         plain[plain.size() / 2] ^= 1;
         writeFile(disk + "/B.EXE", plain);
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    layOut(1);
    ASSERT_EQ(install().exitCode, 0);
    const std::string ini = readFile(c_ + "/WOBBEL.INI");
    layOut(2, c.packed);
    ASSERT_TRUE(c.damage(disks_ + "/DISK1"));
    // A leftover of a run killed earlier goes at the next start.
    writeFile(c_ + "/WOBBEL/C.EXE.$$$", "halb");
    const auto r = install(snap("fail.txt") + "{Enter}" + snap("end.txt") + "{Enter}");
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(r.out, "") << "no target printed after a failure";
    EXPECT_EQ(installed("A.EXE"), version("A.EXE", 2)) << "installed before the damaged one";
    EXPECT_EQ(installed("B.EXE"), version("B.EXE", 1));
    EXPECT_EQ(installed("C.EXE"), version("C.EXE", 1));
    EXPECT_EQ(readFile(c_ + "/WOBBEL.INI"), ini);
    EXPECT_EQ(strays(), std::vector<std::string>{});
    const std::string fail = snapped("fail.txt"), end = snapped("end.txt");
    EXPECT_TRUE(has(fail, "Datei B.EXE konnte nicht")) << fail;
    EXPECT_TRUE(has(fail, "beschädigt auf der Diskette")) << fail;
    EXPECT_TRUE(has(end, "Die Installation ist") && has(end, "fehlgeschlagen.")) << end;
    EXPECT_TRUE(has(end, "B.EXE: beschädigt auf der Diskette")) << end;
    EXPECT_FALSE(has(end, "Abgebrochen.")) << "a failure is no cancel\n" << end;
    fs::remove_all(c_);
    fs::create_directories(c_ + "/WOBBEL");
  }
}

// A cancelled disk request is the user's choice: the script's text, and exit code 0.
TEST_F(Update, ACancelledDiskRequestIsNoFailure) {
  layOut(1);
  fs::rename(disks_ + "/DISK1/C.EX$", root_ + "/C.EX$");
  const auto r = install("{Esc}" + snap("end.txt") + "{Enter}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(snapped("end.txt"), "Abgebrochen.")) << snapped("end.txt");
  EXPECT_FALSE(fs::exists(c_ + "/WOBBEL.INI"));
}

// A file system that fills up while B is copied: B stays the old one.
TEST_F(Update, AFullDiskLeavesTheOldProgramAndSaysSo) {
  if (::mount("tmpfs", (c_ + "/WOBBEL").c_str(), "tmpfs", 0, "size=512k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
  struct Unmount {
    std::string dir;
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
  } unmount{c_ + "/WOBBEL"};
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    layOut(1, packed, 30000);
    ASSERT_EQ(install().exitCode, 0);
    layOut(2, packed, 300000);  // A fits beside the old ones, B does not
    const auto r = install(snap("fail.txt") + "{Enter}" + snap("end.txt") + "{Enter}");
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(installed("B.EXE"), version("B.EXE", 1, 30000));
    EXPECT_EQ(installed("C.EXE"), version("C.EXE", 1, 30000));
    EXPECT_TRUE(has(snapped("fail.txt"), "kein Platz auf dem Laufwerk")) << snapped("fail.txt");
    EXPECT_TRUE(has(snapped("end.txt"), "B.EXE: kein Platz auf dem Laufwerk"))
        << snapped("end.txt");
    EXPECT_EQ(strays(), std::vector<std::string>{});
    for (const auto& e : fs::directory_iterator(c_ + "/WOBBEL")) fs::remove(e.path());
  }
}

// Starts setup and kills it with SIGKILL at the first event that when() picks from the target
// folder's inotify events; false when setup ended before.
bool killAt(const std::string& program, const std::map<std::string, std::string>& vars,
            const std::string& folder, const std::function<bool(const inotify_event&)>& when) {
  const int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  bool killed = false;
  pollfd p{watch, POLLIN, 0};
  while (!killed && poll(&p, 1, 20000) == 1) {
    alignas(inotify_event) char buf[4096];
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n && !killed;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      if (when(*ev)) killed = kill(pid, SIGKILL) == 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  if (!killed) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(watch);
  return killed && WIFSIGNALED(status);
}

TEST_F(Update, AKilledUpdateLeavesEveryProgramOldOrNew) {
  const std::size_t size = 6 << 20;  // big enough to be killed in the middle of a copy
  layOut(1, false, size);
  ASSERT_EQ(install().exitCode, 0);
  layOut(2, false, size);
  struct Moment {
    const char* what;
    std::function<bool(const inotify_event&)> when;
  };
  const auto named = [](const inotify_event& ev, std::uint32_t mask, const char* name) {
    return (ev.mask & mask) && ev.len > 0 && std::strcmp(ev.name, name) == 0;
  };
  const Moment moments[] = {
      {"writing A", [&](const inotify_event& e) { return named(e, IN_CREATE, "A.EXE.$$$"); }},
      {"A written, not yet in place",
       [&](const inotify_event& e) { return named(e, IN_CLOSE_WRITE, "A.EXE.$$$"); }},
      {"A in place, B and C not yet",
       [&](const inotify_event& e) { return named(e, IN_MOVED_TO, "A.EXE"); }},
      {"writing C", [&](const inotify_event& e) { return named(e, IN_CREATE, "C.EXE.$$$"); }},
  };
  int killed = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE(m.what);
    // On a busy machine setup may be through before the kill lands: then all are new.
    killed += killAt(setupProgram(), env("{Enter}{Enter}{Enter}"), c_ + "/WOBBEL", m.when);
    for (const char* name : {"A.EXE", "B.EXE", "C.EXE"}) {
      const std::string now = installed(name);
      EXPECT_TRUE(now == version(name, 1, size) || now == version(name, 2, size))
          << name << " is neither the old nor the new one: " << now.size() << " bytes";
    }
    // Back to the old ones for the next moment.
    for (const char* name : {"A.EXE", "B.EXE", "C.EXE"})
      writeFile(c_ + "/WOBBEL/" + name, version(name, 1, size));
  }
  EXPECT_GE(killed, 1) << "setup was never killed in the middle";
  // The next run completes and leaves nothing behind.
  EXPECT_EQ(install().exitCode, 0);
  for (const char* name : {"A.EXE", "B.EXE", "C.EXE"})
    EXPECT_EQ(installed(name), version(name, 2, size)) << name;
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

}  // namespace
