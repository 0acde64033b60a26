#include "setup/install_files.h"

#include <sys/stat.h>

#include <set>

#include "platform/codec/explode.h"
#include "platform/dos/dos.h"
#include "setup/setup_app.h"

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

// Whether two DOS paths name the same host file (installing a file onto itself).
bool sameFile(std::string_view a, std::string_view b) {
  const auto ha = pc::dos::hostPath(a), hb = pc::dos::hostPath(b);
  struct stat sa {};
  struct stat sb {};
  return ha && hb && ::stat(ha->c_str(), &sa) == 0 && ::stat(hb->c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Plain copy in blocks of the buffer's size; false on any read or write error.
bool copyPlain(pc::dos::File& in, pc::dos::File& out, std::vector<std::uint8_t>& buffer) {
  for (;;) {
    const long n = in.read(buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!out.write(buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

bool copyPacked(pc::dos::File& in, pc::dos::File& out, std::vector<std::uint8_t>& buffer) {
  bool failed = false;
  pc::codec::ReadFn read = [&](std::uint8_t* buf, std::size_t count) -> std::size_t {
    const long n = in.read(buf, count);
    if (n < 0) failed = true;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  };
  pc::codec::WriteFn write = [&](const std::uint8_t* buf, std::size_t count) {
    if (!out.write(buf, count)) failed = true;
    return !failed;
  };
  const auto status = pc::codec::explode(read, write, buffer);
  return status == pc::codec::CodecStatus::ok && !failed;
}

// The name a source has in the target: without its directories.
std::string targetNameOf(const std::string& source) {
  return source.substr(source.rfind('\\') + 1);
}

void failFile(SetupApp& app, const std::string& targetName) {
  pc::tui::messageBox(fillIn("Datei %s konnte nicht installiert werden!", targetName),
                      pc::tui::MessageKind::Error, pc::tui::buttons::Cancel);
  app.installFailed = 1;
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
  std::string path(directory);
  if (path.back() == '\\') path.pop_back();
  const std::string parent = pc::dos::splitPath(pc::dos::fullPath(path)).directory;
  if (!directoryExists(parent)) ensureDirectory(parent);
  pc::dos::makeDirectory(path);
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
  const std::string targetDir = joinDirectory(app.targetDirectory, subdirectory);
  ensureDirectory(targetDir);

  std::string sourcePath;
  bool packed = false;
  std::optional<pc::dos::File> in;
  for (;;) {
    sourcePath = joinDirectory("", app.sourceDirectory) + source;
    in = pc::dos::File::openRead(sourcePath);
    if (in) break;
    in = pc::dos::File::openRead(packedName(sourcePath));
    if (in) {
      packed = true;
      break;
    }
    // There, but no file to read (a directory, a pipe, a device): no other disk helps.
    if (pc::dos::exists(sourcePath) || pc::dos::exists(packedName(sourcePath))) {
      failFile(app, targetNameOf(source));
      return;
    }
    std::string disks = app.loadedScript.scriptValue("DISKS", disk, "");
    takeField(disks, ',');
    if (app.requestDisk(takeField(disks, ',')) != pc::tui::cmOK) {
      app.installFailed = 1;
      return;
    }
  }

  const std::string targetName = targetNameOf(source);
  const std::string targetPath = targetDir + targetName;
  // A file that is already its own target stays as it is: creating it would empty it.
  const bool inPlace = sameFile(packed ? packedName(sourcePath) : sourcePath, targetPath);
  std::optional<pc::dos::File> out;
  if (!inPlace) out = pc::dos::File::create(targetPath);
  appendLogLine(app, sourcePath + " -> " + targetPath);
  bool ok = inPlace || out.has_value();
  if (out) ok = packed ? copyPacked(*in, *out, buffer) : copyPlain(*in, *out, buffer);
  in->close();
  if (out) ok = out->close() && ok;
  if (out || inPlace) {
    if (auto a = pc::dos::getAttributes(targetPath)) {
      pc::dos::setAttributes(targetPath, *a & ~pc::dos::attr::ReadOnly);
    }
    if (ok) markIfProgram(targetPath);
  }
  if (!ok) failFile(app, targetName);
}

void installFiles(SetupApp& app) {
  std::set<std::string> lines;
  app.loadedScript.forEachSectionLine("FILES", [&](const std::string& l) { lines.insert(l); });
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  for (const auto& line : lines) {
    installOneFile(app, line, buffer);
    if (app.installFailed != 0) return;
  }
}

}  // namespace setup
