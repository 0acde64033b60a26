#pragma once
// The school's servers (klassenzimmer) on the local network, as Avahi's avahi-browse lists
// them where it is installed: their addresses, to fill in before a child joins its class.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace chooser {

inline constexpr std::string_view kClassService = "_wobbel._tcp";

// The servers' addresses ("http://192.168.1.5:8080") in the lines of `avahi-browse -rpt`:
// only resolved services of the school's type whose address, port and TXT record are sound;
// IPv4 before IPv6, each once.
std::vector<std::string> classServersIn(std::string_view avahiBrowseOutput);

// Runs avahi-browse from the PATH (nothing when it is not there) and waits no longer than
// limit for it.
std::vector<std::string> findClassServers(
    std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

}  // namespace chooser
