#pragma once
// Which peers the server answers: by default only those on the school's own network.
#include <string>

namespace kz {

// Whether address (as the socket gives it: "192.168.1.7", "::1", "::ffff:10.0.0.2") is
// loopback, private or link-local. An address that cannot be read is none of them.
bool isLocalPeer(const std::string& address);

}  // namespace kz
