/*
 * Draws the random ids and secrets and makes the hashes kept of them. Uuids, epochs and tokens are
 * cut from randomHex, while join codes take single characters from kCrockford, the table
 * normalizeJoinCode also checks typed codes against. Functions that need libsodium start it
 * through ready() first.
 */
#include "klassenzimmer/sync/identity.h"

#include <sodium.h>

#include <stdexcept>

namespace kz {

namespace {

constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

void ready() {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure and
  // repeated calls do no harm.
  if (sodium_init() < 0) throw std::runtime_error("libsodium lässt sich nicht starten");
}

std::string randomHex(std::size_t bytes) {
  ready();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // One byte more than the digits: sodium_bin2hex also writes a closing NUL, which pop_back takes
  // off again.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                 raw.size());
  hex.pop_back();
  return hex;
}

}  // namespace

std::string makeJoinCode() {
  ready();
  std::string code;
  for (int i = 0; i < 8; ++i) code += kCrockford[randombytes_uniform(32)];
  return code;
}

std::optional<std::string> normalizeJoinCode(std::string_view typed) {
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    // Upper case comes first, so that i, l and o reach the replacements below: "oq2m-k9xl" becomes
    // "0Q2MK9X1". A U is not in the table and gives nullopt.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'I' || c == 'L') c = '1';
    if (c == 'O') c = '0';
    if (std::string_view(kCrockford).find(c) == std::string_view::npos) return std::nullopt;
    code += c;
  }
  if (code.size() != 8) return std::nullopt;
  return code;
}

std::string displayJoinCode(std::string_view code) {
  return std::string(code.substr(0, 4)) + "-" + std::string(code.substr(4));
}

std::string makeUuid() {
  std::string h = randomHex(16);
  h[12] = '4';
  // Keeps the digit's two low bits and sets the upper two to 10: a drawn "e" gives 14 & 3 = 2, so
  // "a".
  h[16] = "89ab"[std::stoi(h.substr(16, 1), nullptr, 16) & 3];
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20);
}

std::string makeEpoch() { return randomHex(16); }
std::string makeToken() { return randomHex(32); }

// Without salt or key, so the same token gives the same hash and can be found by it.
std::string tokenHash(std::string_view token) {
  ready();
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

// Each call draws a new salt, so two hashes of one password differ; compare through
// passwordMatches only.
std::string hashPassword(std::string_view password) {
  ready();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("nicht genug Speicher für das Passwort");
  return out;
}

bool passwordMatches(std::string_view stored, std::string_view password) {
  ready();
  // libsodium reads the stored hash up to its NUL, which a string_view need not have.
  const std::string s(stored);
  return crypto_pwhash_str_verify(s.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kz
