// Preloaded into a program under test: notes every fsync and fdatasync, with the file it
// was for, in the file WOBBEL_SYNC_LOG names, then does it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void note(int fd) {
  const char* log = std::getenv("WOBBEL_SYNC_LOG");
  if (!log) return;
  char target[512];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  target[n > 0 ? n : 0] = '\0';
  if (std::FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s\n", target);
    std::fclose(f);
  }
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int fsync(int fd) {
  note(fd);
  static auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  note(fd);
  static auto real = next<int (*)(int)>("fdatasync");
  return real(fd);
}
