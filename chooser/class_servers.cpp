#include "chooser/class_servers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/process/helper_program.h"

namespace chooser {

namespace {

// The fields of a resolved line: "=;eth0;IPv4;NAME;_wobbel._tcp;local;HOST;ADDRESS;PORT;TXT".
enum Field { kKind, kInterface, kProtocol, kName, kType, kDomain, kHost, kAddress, kPort, kTxt };
constexpr std::size_t kFields = 10;

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < kFields) {
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) break;
    fields.push_back(line.substr(0, semicolon));
    line.remove_prefix(semicolon + 1);
  }
  fields.push_back(line);  // the TXT record may hold anything
  return fields;
}

// The TXT record's strings ("tls=0" "path=/v1/"); nullopt when it is not a row of quoted
// strings.
std::optional<std::vector<std::string>> txtStrings(std::string_view txt) {
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < txt.size();) {
    if (txt[i] == ' ') {
      ++i;
      continue;
    }
    if (txt[i] != '"') return std::nullopt;
    std::string s;
    for (++i;; ++i) {
      if (i >= txt.size()) return std::nullopt;
      if (txt[i] == '"') break;
      if (txt[i] == '\\') {
        if (++i >= txt.size()) return std::nullopt;
      }
      s += txt[i];
    }
    ++i;
    strings.push_back(std::move(s));
  }
  return strings;
}

// https when the server says so ("tls=1"), http for "tls=0"; nullopt for anything else, or an
// API the server serves elsewhere than this client expects.
std::optional<std::string> schemeOf(std::string_view txt) {
  const auto strings = txtStrings(txt);
  if (!strings) return std::nullopt;
  std::optional<std::string> scheme;
  for (const std::string& s : *strings) {
    if (s.starts_with("tls=")) {
      if (scheme || (s != "tls=0" && s != "tls=1")) return std::nullopt;
      scheme = s == "tls=1" ? "https" : "http";
    } else if (s.starts_with("path=") && s != "path=/v1/") {
      return std::nullopt;
    }
  }
  return scheme;
}

std::optional<int> portOf(std::string_view text) {
  int port = 0;
  if (text.empty() || text.size() > 5 || text.front() == '0') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
    return std::nullopt;
  return port;
}

// The address as a URL's host: IPv4 as it is, IPv6 in brackets; nullopt for anything else, and
// for a link-local IPv6 address, which needs its interface to be reached.
std::optional<std::string> addressHost(std::string_view protocol, std::string_view address) {
  const std::string text(address);
  if (protocol == "IPv4") {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return text;
  }
  if (protocol == "IPv6") {
    in6_addr a{};
    if (inet_pton(AF_INET6, text.c_str(), &a) != 1) return std::nullopt;
    if (a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0x80) return std::nullopt;
    return "[" + text + "]";
  }
  return std::nullopt;
}

// A host name as DNS allows it ("schule.local"); a certificate names the host, not its address.
bool plainHostName(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
  });
}

}  // namespace

std::vector<std::string> classServersIn(std::string_view output) {
  struct Found {
    bool ipv6;
    std::string url;
  };
  std::vector<Found> found;
  // Only whole lines: what a stopped avahi-browse left unfinished is not read.
  for (std::size_t end; (end = output.find('\n')) != std::string_view::npos;
       output.remove_prefix(end + 1)) {
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto f = fieldsOf(line);
    if (f.size() != kFields || f[kKind] != "=" || f[kType] != kClassService) continue;
    const auto scheme = schemeOf(f[kTxt]);
    const auto port = portOf(f[kPort]);
    const auto address = addressHost(f[kProtocol], f[kAddress]);
    if (!scheme || !port || !address) continue;
    if (*scheme == "https" && !plainHostName(f[kHost])) continue;
    const std::string host = *scheme == "https" ? std::string(f[kHost]) : *address;
    found.push_back({f[kProtocol] == "IPv6", *scheme + "://" + host + ":" + std::to_string(*port)});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return !a.ipv6 && b.ipv6; });
  std::vector<std::string> urls;
  for (const Found& f : found)
    if (std::find(urls.begin(), urls.end(), f.url) == urls.end()) urls.push_back(f.url);
  return urls;
}

std::vector<std::string> findClassServers(std::chrono::milliseconds limit) {
  pc::HelperProgram browse({.errorsToo = false, .ownGroup = true, .maxOutput = 64 * 1024});
  std::string error;
  if (!browse.start({"avahi-browse", "-rpt", std::string(kClassService)}, "", error)) return {};
  browse.wait(static_cast<int>(limit.count()));
  browse.abandon();
  return classServersIn(browse.output());
}

}  // namespace chooser
