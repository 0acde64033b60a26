/*
 * Reads integers out of a text by a small format and stops at the first thing that does not fit.
 * scanNumbers walks the format, readNumber moves the shared text position, and the result tells
 * how far the reading got.
 */
#include "platform/clock/scan_numbers.h"

#include <limits>

namespace pc {

namespace {
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One number of at most `width` characters (0: any) from `at`, after white space.
bool readNumber(std::string_view text, std::size_t& at, std::size_t width, int& out) {
  while (at < text.size() && isSpace(text[at])) ++at;
  const std::size_t end = width > 0 && width < text.size() - at ? at + width : text.size();
  std::size_t p = at;
  const bool negative = p < end && text[p] == '-';
  if (p < end && (text[p] == '-' || text[p] == '+')) ++p;
  // A sign without a digit fails. White space skipped before it stays counted in at, while out
  // keeps its value.
  if (p == end || !isDigit(text[p])) return false;
  long long value = 0;
  for (; p < end && isDigit(text[p]); ++p) {
    value = value * 10 + (text[p] - '0');
    // Tested after each digit, so value stays far below the limit of long long; -2147483648 still
    // passes.
    if (value > std::numeric_limits<int>::max() + (negative ? 1LL : 0LL)) return false;
  }
  out = static_cast<int>(negative ? -value : value);
  at = p;
  return true;
}
}  // namespace

Scanned scanNumbers(std::string_view text, std::string_view format,
                    std::initializer_list<int*> out) {
  Scanned s{0, 0};
  const auto* next = out.begin();
  for (std::size_t f = 0; f < format.size(); ++f) {
    if (format[f] == '%') {
      std::size_t width = 0;
      while (++f < format.size() && isDigit(format[f]))  // up to the 'd'
        width = width * 10 + static_cast<std::size_t>(format[f] - '0');
      // A number with no target left for it also ends the reading.
      if (next == out.end() || !readNumber(text, s.used, width, **next++)) break;
      ++s.numbers;
    } else if (isSpace(format[f])) {
      while (s.used < text.size() && isSpace(text[s.used])) ++s.used;
    } else if (s.used < text.size() && text[s.used] == format[f]) {
      ++s.used;
    } else {
      break;
    }
  }
  return s;
}

}  // namespace pc
