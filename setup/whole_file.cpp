/*
 * Replaces a file by filling a temporary one beside it and then renaming that over the target.
 * Outcomes travel as text: an empty string means success, and the later steps of a write go ahead
 * only while it is still empty. The two halves can be called apart, so that a caller with many
 * files fills them all first and renames them at the end; that caller then sees to the syncing
 * itself.
 */
#include "setup/whole_file.h"

#include <cerrno>

#include "platform/cp437/cp437.h"

namespace setup {

using pc::operator""_cp;

std::string failureReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "kein Platz auf dem Laufwerk";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return std::string("schreibgeschützt"_cp);
    case EISDIR:
      return "ein Ordner gleichen Namens";
    case ENAMETOOLONG:
      return "Pfad zu lang";
    case ENODEV:
      return "liegt auf keinem Laufwerk";
    case ENOENT:
    case ENOTDIR:
      return "Ordner fehlt";
    case EIO:
      return "Ein- oder Ausgabefehler des Laufwerks";
    default:
      return "Fehler " + std::to_string(error) + " des Betriebssystems";
  }
}

char forbiddenCharacter(std::string_view path) {
  static constexpr std::string_view kForbidden = ":*?\"<>|";
  // A drive's colon is skipped: in "C:A?B" the search starts at index 2 and finds '?', while the
  // colon of "AB:C" is reported.
  const std::size_t from = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  const std::size_t at = path.find_first_of(kForbidden, from);
  return at == std::string_view::npos ? '\0' : path[at];
}

std::string forbiddenText(char character) {
  // Between the guillemets of the code page, so that a quote stands out as well.
  return std::string("Das Zeichen \xAF") + character +
         "\xAE ist in Verzeichnis- und Dateinamen nicht erlaubt.";
}

std::string temporaryName(const std::string& path) {
  const auto parts = pc::dos::splitPath(path);
  return parts.directory + parts.name + (parts.extension == ".$$$" ? ".$$1" : ".$$$");
}

std::string writeTemporary(const std::string& temp,
                           const std::function<std::string(pc::dos::File&)>& fill,
                           const std::function<void(const std::string&)>& prepare, bool sync) {
  pc::dos::removeFile(temp);  // what a killed run left
  auto out = pc::dos::File::createNew(temp);
  if (!out) return failureReason(errno);
  std::string reason = fill(*out);
  if (sync && reason.empty() && !out->sync()) reason = failureReason(out->error());
  // The file is closed even when fill failed, but an error from closing does not displace the
  // earlier reason.
  if (!out->close() && reason.empty()) reason = failureReason(out->error());
  // prepare gets the name of a file that is already written and closed.
  if (reason.empty() && prepare) prepare(temp);
  if (!reason.empty()) pc::dos::removeFile(temp);
  return reason;
}

std::string putInPlace(const std::string& temp, const std::string& path) {
  if (pc::dos::renameFile(temp, path)) return {};
  // The reason is fetched before the removal, which may set errno anew.
  const std::string reason = failureReason(errno);
  pc::dos::removeFile(temp);
  return reason;
}

std::string writeWhole(const std::string& path,
                       const std::function<std::string(pc::dos::File&)>& fill,
                       const std::function<void(const std::string&)>& prepare) {
  const std::string temp = temporaryName(path);
  std::string reason = writeTemporary(temp, fill, prepare, true);
  if (reason.empty()) reason = putInPlace(temp, path);
  // The rename itself must survive a power cut, or the old file comes back.
  if (reason.empty()) pc::dos::syncFolderOf(path);
  return reason;
}

}  // namespace setup
