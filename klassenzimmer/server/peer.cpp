/*
 * Turns the address text into bytes and compares those with fixed local ranges. IPv4 text is tried
 * first, then IPv6, and an IPv4 address mapped into IPv6 is judged by the same IPv4 ranges.
 */
#include "klassenzimmer/server/peer.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace kz {

namespace {

bool localV4(const unsigned char* a) {
  // For 172 the mask keeps the second byte's upper half: 31 & 0xF0 is 16 and matches, 32 stays 32
  // and does not.
  return a[0] == 127 ||                           // loopback
         a[0] == 10 ||                            // private
         (a[0] == 172 && (a[1] & 0xF0) == 16) ||  // 172.16/12
         (a[0] == 192 && a[1] == 168) ||          // 192.168/16
         (a[0] == 169 && a[1] == 254);            // link-local
}

}  // namespace

bool isLocalPeer(const std::string& address) {
  unsigned char a[16];
  if (inet_pton(AF_INET, address.c_str(), a) == 1) return localV4(a);
  if (inet_pton(AF_INET6, address.c_str(), a) != 1) return false;
  static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a, kLoopback, 16) == 0) return true;
  if (std::memcmp(a, kMapped, 12) == 0) return localV4(a + 12);
  return (a[0] & 0xFE) == 0xFC ||                  // fc00::/7, unique local
         (a[0] == 0xFE && (a[1] & 0xC0) == 0x80);  // fe80::/10, link-local
}

}  // namespace kz
