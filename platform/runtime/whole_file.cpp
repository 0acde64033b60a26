/*
 * Fills a temporary sibling through the caller's writer and renames it over the path, so a reader
 * sees either the old bytes or the new. The steps are chained by one flag: sync and rename run
 * only while everything before them succeeded. The overload for ready bytes passes writeAll as the
 * writer.
 */
#include "platform/runtime/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {
// Reads errno, so it must come straight after the failing call.
bool failed(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  return false;
}

bool notWritten(std::string& error, const std::string& path) {
  return failed(error, path + " lässt sich nicht schreiben");
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

bool writeAll(int fd, std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal before any byte was written is no failure; a short write just leaves the rest for
    // the next round.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed(error, "write");  // errno says why
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool writeWholeFile(const std::string& path, const FileWriter& write, std::string& error,
                    Access access) {
  const std::string folder = folderOf(path);
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failed(error, path + " lässt sich nicht öffnen");
  // mkostemp makes it 0600, as a private file stays.
  struct stat old {};
  if (access == Access::Private) {
  } else if (::stat(path.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    // The umask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  bool ok = write(fd, error);
  if (ok && ::fsync(fd) != 0) ok = notWritten(error, path);
  // Closes even after a failure, but keeps the first error's text.
  if (::close(fd) != 0 && ok) ok = notWritten(error, path);
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = notWritten(error, path);
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Makes the rename itself durable; failing here changes nothing, as the new file is already in
  // place.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error,
                    Access access) {
  return writeWholeFile(
      path, [&](int fd, std::string& e) { return writeAll(fd, bytes, e); }, error, access);
}

}  // namespace pc
