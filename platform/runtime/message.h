#pragma once
// The messages the programs give on standard error: one short German line for the user, the
// technical detail (a setting, a path, the system's own error text) in brackets after it.
#include <string>
#include <string_view>

namespace pc {

inline std::string withDetail(std::string_view message, std::string_view detail) {
  std::string out(message);
  if (!detail.empty()) out.append(" (").append(detail).append(")");
  return out;
}

// A count with its noun, in the singular for one: "1 Aufgabe", "7 Aufgaben".
inline std::string counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace pc
