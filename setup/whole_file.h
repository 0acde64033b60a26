#pragma once
// Files written whole or not at all: beside the file under a temporary name, synced, and
// renamed over the old one only when complete.
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace setup {

// Why a file operation failed, in the installer's words, from the host's error number.
std::string failureReason(int error);
// The characters DOS allows in no file or folder name; the first one in path (a drive's
// colon aside), or 0.
char forbiddenCharacter(std::string_view path);
// The message for such a character (code page 437).
std::string forbiddenText(char character);
// The temporary name path is written under: beside it, its extension replaced by ".$$$"
// (".$$1" for a file that has that extension itself).
std::string temporaryName(const std::string& path);

// Writes path whole or not at all: the content goes to its temporary file (fill writes it and
// returns a reason when it fails; prepare, when given, sets the temporary file's mode), which
// is synced and renamed over path, and the folder is synced. Returns the empty text, or the
// reason; on failure the old file is as it was and the temporary one is gone.
std::string writeWhole(const std::string& path,
                       const std::function<std::string(pc::dos::File&)>& fill,
                       const std::function<void(const std::string&)>& prepare = {});
// The first half of writeWhole, for many files at once: the temporary file temp, complete,
// but synced only when sync is true (the caller then syncs them all together).
std::string writeTemporary(const std::string& temp,
                           const std::function<std::string(pc::dos::File&)>& fill,
                           const std::function<void(const std::string&)>& prepare, bool sync);
// The second half: temp takes path's place (the folder is not synced here).
std::string putInPlace(const std::string& temp, const std::string& path);

}  // namespace setup
