#include "setup/install_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <set>

#include "platform/codec/explode.h"
#include "platform/dos/dos.h"
#include "setup/manifest.h"
#include "setup/setup_app.h"
#include "setup/whole_file.h"

namespace setup {

namespace {

std::string withBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

std::string cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

bool directoryExists(std::string_view directory) {
  if (directory.empty()) return false;
  if (!pc::dos::driveValid(pc::dos::driveNumber(directory[0]))) return false;
  if (directory.size() <= 3) return true;
  std::string_view path = directory;
  if (path.back() == '\\') path.remove_suffix(1);
  for (const auto& e : pc::dos::find(path, pc::dos::attr::Directory)) {
    if (e.attributes & pc::dos::attr::Directory) return true;
  }
  return false;
}

// A DOS disk carries no executable bit: programs (ELF files and scripts) get it on the host.
void markIfProgram(const std::string& path) {
  auto file = pc::dos::File::openRead(path);
  if (!file) return;
  char head[4] = {};
  const long n = file->read(head, sizeof head);
  const bool program =
      (n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
      (n >= 2 && head[0] == '#' && head[1] == '!');
  if (!program) return;
  const auto host = pc::dos::hostPath(path);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return;
  // Execute wherever read is allowed.
  const mode_t read = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  ::chmod(host->c_str(), (st.st_mode & 07777) | (read >> 2));
}

// Whether a source and a target name the same host file (installing a file onto itself);
// a link in the target's place is not its file but only a name, to be replaced.
bool sameFile(std::string_view source, std::string_view target) {
  const auto hs = pc::dos::hostPath(source), ht = pc::dos::hostPath(target);
  struct stat ss {};
  struct stat st {};
  return hs && ht && ::stat(hs->c_str(), &ss) == 0 && ::lstat(ht->c_str(), &st) == 0 &&
         ss.st_dev == st.st_dev && ss.st_ino == st.st_ino;
}

constexpr const char* kDamaged =
    "besch\x84"
    "digt auf der Diskette";
constexpr const char* kUnreadable = "nicht lesbar auf der Diskette";

// The name an installed file is written under: its whole name and ".$$$", so that no two
// targets share one, not even names that differ in letter case only.
std::string installTemporaryName(const std::string& path) { return path + ".$$$"; }

// What was written, for the check against the manifest; the disk starts on it while more
// is unpacked, so that the sync before the rename waits little.
struct Written {
  explicit Written(pc::dos::File& out) : out_(out) {}
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  void add(const void* data, std::size_t n) {
    size += n;
    crc = crc32(crc, data, n);
    if (size - startedAt_ >= kWritebackStep) {
      out_.startWriteback();
      startedAt_ = size;
    }
  }

 private:
  static constexpr std::uint64_t kWritebackStep = 256 * 1024;
  pc::dos::File& out_;
  std::uint64_t startedAt_ = 0;
};

// Plain copy in blocks of the buffer's size; the reason when it fails.
std::string copyPlain(pc::dos::File& in, pc::dos::File& out, std::vector<std::uint8_t>& buffer,
                      Written& written) {
  for (;;) {
    const long n = in.read(buffer.data(), buffer.size());
    if (n < 0) return kUnreadable;
    if (n == 0) return {};
    if (!out.write(buffer.data(), static_cast<std::size_t>(n))) return failureReason(out.error());
    written.add(buffer.data(), static_cast<std::size_t>(n));
  }
}

std::string copyPacked(pc::dos::File& in, pc::dos::File& out, std::vector<std::uint8_t>& buffer,
                       Written& written) {
  std::string reason;
  pc::codec::ReadFn read = [&](std::uint8_t* buf, std::size_t count) -> std::size_t {
    const long n = in.read(buf, count);
    if (n < 0 && reason.empty()) reason = kUnreadable;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  };
  pc::codec::WriteFn write = [&](const std::uint8_t* buf, std::size_t count) {
    if (!reason.empty()) return false;
    if (!out.write(buf, count)) {
      reason = failureReason(out.error());
      return false;
    }
    written.add(buf, count);
    return true;
  };
  const auto status = pc::codec::explode(read, write, buffer);
  if (reason.empty() && status != pc::codec::CodecStatus::ok) reason = kDamaged;
  return reason;
}

// The name a source has in the target: without its directories.
std::string targetNameOf(const std::string& source) {
  return source.substr(source.rfind('\\') + 1);
}

// Why nothing can be written to path before anything is tried: a name DOS does not allow, a
// place off the drives, a folder or a write-protected file in the way.
std::string targetProblem(const std::string& path) {
  if (const char bad = forbiddenCharacter(path)) return forbiddenText(bad);
  if (!pc::dos::resolveLinks(pc::dos::splitPath(path).directory))
    return "liegt auf keinem Laufwerk";
  const auto host = pc::dos::hostPath(path);
  struct stat st {};
  if (!host || ::lstat(host->c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "ein Ordner gleichen Namens";
  // A link is only a name here: the new file takes its place, whatever it points to. A
  // read-only file stays, as DOS keeps it, whoever runs setup.
  if (S_ISLNK(st.st_mode)) return {};
  const auto attributes = pc::dos::getAttributes(path);
  if ((attributes && (*attributes & pc::dos::attr::ReadOnly)) ||
      ::access(host->c_str(), W_OK) != 0)
    return failureReason(EROFS);
  return {};
}

void failFile(SetupApp& app, const std::string& targetName, const std::string& reason) {
  pc::tui::messageBox(
      fillIn("Datei %s konnte nicht installiert werden!", targetName) + "\nGrund: " + reason + ".",
      pc::tui::MessageKind::Error, pc::tui::buttons::Cancel);
  app.noteFailure(targetName + ": " + reason);
}

// The written files take the places of the old ones, each in one step, once they are all on
// the disk. A run killed before leaves the old files and the temporary ones, which the next
// start removes.
void putWrittenFilesInPlace(SetupApp& app) {
  std::set<std::string> folders;
  std::vector<std::string> ready;
  for (auto& written : app.writtenFiles) {
    const std::string& path = written.path;
    folders.insert(pc::dos::splitPath(path).directory);
    if (const int error = written.synced.get(); error == 0) {
      ready.push_back(path);
    } else {
      failFile(app, targetNameOf(path), failureReason(error));
      pc::dos::removeFile(installTemporaryName(path));
    }
  }
  for (const auto& path : ready) {
    const std::string reason = putInPlace(installTemporaryName(path), path);
    if (!reason.empty()) failFile(app, targetNameOf(path), reason);
  }
  for (const auto& folder : folders) pc::dos::syncFolderOf(folder + "SETUP.LOG");
  app.writtenFiles.clear();
}

}  // namespace

std::string packedName(std::string_view path) {
  const auto parts = pc::dos::splitPath(path);
  std::string extension = parts.extension;
  if (extension.size() == 4) {
    extension.back() = '$';
  } else {
    extension += '$';
  }
  return parts.directory + parts.name + extension;
}

std::string joinDirectory(std::string_view base, std::string_view directory) {
  std::string result;
  if (directory.size() >= 2 && directory[1] == ':') {
    result = pc::dos::fullPath(directory);
  } else if (!directory.empty() && directory[0] == '\\') {
    result = pc::dos::fullPath(base).substr(0, 2) + std::string(directory);
  } else {
    result = pc::dos::fullPath(base);
    if (!directory.empty()) result = withBackslash(result) + std::string(directory);
  }
  return withBackslash(result);
}

void ensureDirectory(std::string_view directory) {
  if (directory.empty() || !pc::dos::driveValid(pc::dos::driveNumber(directory[0]))) return;
  if (directoryExists(directory)) return;
  // Each missing folder from the root down, one after another.
  const std::string full = pc::dos::fullPath(directory);
  std::string path = full.substr(0, 3);
  for (std::size_t at = 3; at < full.size();) {
    std::size_t end = full.find('\\', at);
    if (end == std::string::npos) end = full.size();
    if (path.size() > 3) path += '\\';
    path.append(full, at, end - at);
    at = end + 1;
    if (!directoryExists(path)) pc::dos::makeDirectory(path);
  }
}

void appendLogLine(const SetupApp& app, std::string_view line) {
  // A file for another directory may come before any file of the target itself.
  ensureDirectory(withBackslash(app.targetDirectory));
  const std::string log = withBackslash(app.targetDirectory) + "SETUP.LOG";
  auto file = pc::dos::File::openAppend(log);
  if (!file) file = pc::dos::File::create(log);
  if (!file) return;
  file->writeLine(line);
  file->close();
}

void installOneFile(SetupApp& app, const std::string& line, std::vector<std::uint8_t>& buffer) {
  std::string rest = line;
  const std::string disk = takeField(rest, ':').substr(0, 1);
  const std::string source = cut(takeField(rest, ','), kPathLength);
  const std::string description = cut(takeField(rest, ','), 64);
  const std::string subdirectory = cut(takeField(rest, ','), kPathLength);

  app.showProgress("Kopiere %S", description.empty() ? source : description);
  const std::string targetName = targetNameOf(source);
  const std::string targetDir = joinDirectory(app.targetDirectory, subdirectory);
  const std::string targetPath = targetDir + targetName;
  // Nothing is made for a name that cannot be, nor through a link off the drives.
  if (const std::string problem = targetProblem(targetPath); !problem.empty()) {
    failFile(app, targetName, problem);
    return;
  }
  ensureDirectory(targetDir);

  std::string sourcePath;
  bool packed = false;
  std::optional<pc::dos::File> in;
  for (;;) {
    sourcePath = joinDirectory("", app.sourceDirectory) + source;
    const std::string packedPath = packedName(sourcePath);
    // A disk's link to a file off the drives is no file of the disk.
    for (const auto& p : {sourcePath, packedPath}) {
      if (pc::dos::exists(p) && !pc::dos::resolveLinks(p)) {
        failFile(app, targetName,
                 "zeigt auf eine Datei au\xE1"
                 "erhalb der Laufwerke");
        return;
      }
    }
    in = pc::dos::File::openRead(sourcePath);
    if (in) break;
    in = pc::dos::File::openRead(packedPath);
    if (in) {
      packed = true;
      break;
    }
    // There, but no file to read (a directory, a pipe, a device): no other disk helps.
    if (pc::dos::exists(sourcePath) || pc::dos::exists(packedPath)) {
      failFile(app, targetName, "keine Datei");
      return;
    }
    std::string disks = app.loadedScript.scriptValue("DISKS", disk, "");
    takeField(disks, ',');
    if (app.requestDisk(takeField(disks, ',')) != pc::tui::cmOK) {
      app.installFailed = 1;
      app.installCancelled = true;
      return;
    }
  }

  appendLogLine(app, sourcePath + " -> " + targetPath);
  // A file that is already its own target stays as it is.
  if (sameFile(packed ? packedName(sourcePath) : sourcePath, targetPath)) return;
  const auto expected = app.manifest.find(source);
  // A target listed twice is written once, by the later line.
  std::erase_if(app.writtenFiles, [&](const WrittenFile& w) { return w.path == targetPath; });
  const std::string reason = writeTemporary(
      installTemporaryName(targetPath),
      [&](pc::dos::File& out) {
        Written written(out);
        std::string why =
            packed ? copyPacked(*in, out, buffer, written) : copyPlain(*in, out, buffer, written);
        if (why.empty() && expected && !(FileSum{written.size, written.crc} == *expected))
          why = kDamaged;
        out.startWriteback();  // the rest, while the next file is unpacked
        return why;
      },
      markIfProgram, false);
  if (!reason.empty()) {
    failFile(app, targetName, reason);
    return;
  }
  // Synced beside the next files' unpacking, several at a time: the file system then commits
  // them together rather than once for each, several times faster.
  constexpr std::size_t kSyncsAtOnce = 8;
  if (app.writtenFiles.size() >= kSyncsAtOnce)
    app.writtenFiles[app.writtenFiles.size() - kSyncsAtOnce].synced.wait();
  app.writtenFiles.push_back(
      {targetPath, std::async(std::launch::async, [temp = installTemporaryName(targetPath)] {
         return pc::dos::syncFile(temp) ? 0 : errno;
       })});
}

namespace {

// What a killed run left: the temporary files of this script's targets.
void removeLeftovers(SetupApp& app, const std::set<std::string>& lines) {
  for (std::string rest : lines) {
    takeField(rest, ':');
    const std::string source = cut(takeField(rest, ','), kPathLength);
    takeField(rest, ',');
    const std::string subdirectory = cut(takeField(rest, ','), kPathLength);
    const std::string target =
        joinDirectory(app.targetDirectory, subdirectory) + targetNameOf(source);
    if (forbiddenCharacter(target) == '\0') pc::dos::removeFile(installTemporaryName(target));
  }
}

}  // namespace

void installFiles(SetupApp& app) {
  std::set<std::string> lines;
  app.loadedScript.forEachSectionLine("FILES", [&](const std::string& l) { lines.insert(l); });
  removeLeftovers(app, lines);
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  for (const auto& line : lines) {
    installOneFile(app, line, buffer);
    if (app.installFailed != 0) break;
  }
  putWrittenFilesInPlace(app);
}

}  // namespace setup
