/*
 * Records file calls by defining fsync and rename in the test program itself, so that calls to
 * those names land here, are noted, and go on to the C library. One FileCalls may live at a time,
 * as all share one list. Read it after other threads have finished, since the readers take no
 * lock.
 */
#include "tests/setup/install/file_calls.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

std::vector<std::string>* gCalls = nullptr;
std::mutex gMutex;  // files may be synced from several threads

void note(std::string call) {
  std::lock_guard lock(gMutex);
  if (gCalls) gCalls->push_back(std::move(call));
}

std::string pathOf(int fd) {
  char proc[64], target[4096];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(proc, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?");
}

}  // namespace

FileCalls::FileCalls() {
  std::lock_guard lock(gMutex);
  gCalls = new std::vector<std::string>;
}
FileCalls::~FileCalls() {
  std::lock_guard lock(gMutex);
  delete gCalls;
  gCalls = nullptr;
}
const std::vector<std::string>& FileCalls::calls() const { return *gCalls; }
int FileCalls::indexOf(const std::string& call) const {
  for (std::size_t i = 0; i < gCalls->size(); ++i)
    if ((*gCalls)[i] == call) return static_cast<int>(i);
  return -1;
}

// Every fsync and rename of this test program passes here.
extern "C" int fsync(int fd) {
  // RTLD_NEXT finds the definition after this one; calling fsync by name would come back here.
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  note("fsync " + pathOf(fd));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real =
      reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  note(std::string("rename ") + from + " " + to);
  return real(from, to);
}
