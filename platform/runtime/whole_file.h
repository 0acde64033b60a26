#pragma once
// A file written whole or not at all: a temporary file beside it, every write checked,
// synced, renamed over the old one and the folder synced. A failure leaves the old file as
// it was (and no temporary file) and says why.
#include <functional>
#include <string>
#include <string_view>

namespace pc {

// write gets the temporary file's descriptor; false with the reason when it fails. A new file
// is the owner's alone when it is Private (whatever the umask), else as the umask says or as
// the file it replaces was.
enum class Access { Private, AsUmask };
using FileWriter = std::function<bool(int fd, std::string& error)>;
bool writeWholeFile(const std::string& path, const FileWriter& write, std::string& error,
                    Access access = Access::AsUmask);
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error,
                    Access access = Access::AsUmask);
// Every byte to fd, retried after a signal; false with the reason.
bool writeAll(int fd, std::string_view bytes, std::string& error);

}  // namespace pc
