/*
 * Translates between keys and their script names through one table, searched from the top in both
 * directions, so the parser and the trace use the same names.
 */
#include "platform/keyboard/keys.h"

#include <array>
#include <utility>

#include "platform/cp437/cp437.h"

namespace pc {

namespace {
struct Named {
  std::string_view name;
  Key key;
};
// Order matters where a key has two names: "Del" stands behind "Delete", so both can be read but
// keyName gives "Delete". The size must match the entries, as a spare one would have an empty name
// and match "{}".
constexpr std::array<Named, 29> kNamed = {{
    {"Enter", charKey(key::Enter)},     {"Esc", charKey(key::Esc)},
    {"Backspace", charKey(key::Backspace)}, {"Tab", charKey(key::Tab)},
    {"Space", charKey(key::Space)},     {"Up", extendedKey(scan::Up)},
    {"Down", extendedKey(scan::Down)},  {"Left", extendedKey(scan::Left)},
    {"Right", extendedKey(scan::Right)}, {"Home", extendedKey(scan::Home)},
    {"End", extendedKey(scan::End)},    {"PgUp", extendedKey(scan::PgUp)},
    {"PgDn", extendedKey(scan::PgDn)},  {"Insert", extendedKey(scan::Insert)},
    {"Delete", extendedKey(scan::Delete)}, {"ShiftTab", extendedKey(scan::ShiftTab)},
    {"F1", extendedKey(59)},  {"F2", extendedKey(60)},  {"F3", extendedKey(61)},
    {"F4", extendedKey(62)},  {"F5", extendedKey(63)},  {"F6", extendedKey(64)},
    {"F7", extendedKey(65)},  {"F8", extendedKey(66)},  {"F9", extendedKey(67)},
    {"F10", extendedKey(68)}, {"F11", extendedKey(scan::F11)}, {"F12", extendedKey(scan::F12)},
    {"Del", extendedKey(scan::Delete)},
}};
}  // namespace

std::optional<Key> keyFromName(std::string_view name) {
  for (const auto& n : kNamed)
    if (n.name == name) return n.key;
  return std::nullopt;
}

std::string keyName(Key k) {
  for (const auto& n : kNamed)
    if (n.key == k) return std::string(n.name);
  // Comes before the character case because an extended key's code is 0; scan code 120 gives
  // "scan120".
  if (k.extended()) return "scan" + std::to_string(k.scan);
  return toUtf8(std::string(1, static_cast<char>(k.code)));
}

}  // namespace pc
