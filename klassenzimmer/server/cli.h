#pragma once
// klassenzimmer's commands: serve, and the administration for scripts and tests.
#include <string>
#include <vector>

#include "klassenzimmer/server/school.h"

namespace kz {

// The exit codes.
inline constexpr int kDone = 0;
inline constexpr int kRefused = 1;     // the request cannot be done (unknown class, ...)
inline constexpr int kBadCall = 2;     // wrong arguments
inline constexpr int kNoDatabase = 3;  // the database cannot be opened or the port not bound

int runCommand(const std::vector<std::string>& args);

// The instant in the server's local time, as strftime's format writes it.
std::string localTime(std::int64_t seconds, const char* format);
// The server's day, "2026-03-04" (local time).
std::string today();

// The class's report: every child's table one after another, or one CSV with the columns of
// mathe --report --csv and the child first.
std::string classReport(School& school, const std::string& className, bool csv,
                        const std::string& today);

}  // namespace kz
