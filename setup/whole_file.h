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

// Writes path through its temporary file: fill writes the content and returns a reason when
// it fails; prepare (optional) sets the temporary file's mode before it takes path's place.
// Returns the empty text, or the reason; on failure the old file is as it was and the
// temporary one is gone.
std::string writeWhole(const std::string& path,
                       const std::function<std::string(pc::dos::File&)>& fill,
                       const std::function<void(const std::string&)>& prepare = {});

}  // namespace setup
