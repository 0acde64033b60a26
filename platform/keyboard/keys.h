#pragma once
// The DOS key model: a code page 437 character, or an extended key (0, then its scan code).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

namespace key {
inline constexpr int Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
}
namespace scan {
inline constexpr int Up = 72, Down = 80, Left = 75, Right = 77, Home = 71, End = 79, PgUp = 73,
                     PgDn = 81, Insert = 82, Delete = 83, ShiftTab = 15, F1 = 59, F10 = 68, F11 = 133,
                     F12 = 134;
// Not a PC key: a mouse click, delivered like an extended key (see pc::lastClick).
inline constexpr int MouseClick = 255;
}

struct Key {
  std::uint8_t code = 0;   // the character; 0 for an extended key
  std::uint8_t scan = 0;   // the scan code of an extended key
  bool extended() const { return code == 0; }
  bool operator==(const Key&) const = default;
};

inline constexpr Key charKey(int c) { return Key{static_cast<std::uint8_t>(c), 0}; }
inline constexpr Key extendedKey(int s) { return Key{0, static_cast<std::uint8_t>(s)}; }

// The key named as in key scripts ("Enter", "F10", "Up"), without braces.
std::optional<Key> keyFromName(std::string_view name);
// The name of a key for the trace: the script name of a named key, else the character (UTF-8).
std::string keyName(Key k);

}  // namespace pc
