#pragma once
// Who is who without accounts: random child ids, join codes a child can type, device tokens
// kept only as hashes, teachers' passwords as argon2id.
#include <optional>
#include <string>
#include <string_view>

namespace kz {

// 8 characters of Crockford base32 (40 random bits).
std::string makeJoinCode();
// A typed code as stored: upper case, without blanks and hyphens, I and L read as 1, O as 0;
// nullopt when it cannot be a code.
std::optional<std::string> normalizeJoinCode(std::string_view typed);
// "7Q2M-K9XB", as printed for a child.
std::string displayJoinCode(std::string_view code);

std::string makeUuid();   // random (version 4)
std::string makeEpoch();  // 128 random bits as 32 hex digits
std::string makeToken();  // 256 random bits as 64 hex digits
// What the server keeps of a token.
std::string tokenHash(std::string_view token);

// An argon2id string for the password, and whether a password matches one.
std::string hashPassword(std::string_view password);
bool passwordMatches(std::string_view stored, std::string_view password);
// An argon2id string of no one's password (random bytes, forgotten), made as hashPassword makes
// them: checked against for a name that has none, so that it costs the same work as a known one.
inline constexpr std::string_view kNoOnesPasswordHash =
    "$argon2id$v=19$m=65536,t=2,p=1$nxQzTbluwMQI7P5ctOqprA$lMmwxFAo+"
    "2gxmzpe4CkOU9oZANgMBKIq9HMksoO6GOg";

}  // namespace kz
