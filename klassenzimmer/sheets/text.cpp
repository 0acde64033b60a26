/*
 * Decodes and measures UTF-8 by hand. Only printableText checks the encoding; characters and
 * cutToColumns just tell lead bytes from continuation bytes, so they rely on text that is already
 * well-formed.
 */
#include "klassenzimmer/sheets/text.h"

namespace sheets {

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed character at s[i], or 0.
std::size_t characterAt(std::string_view s, std::size_t i, char32_t& u) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80             ? 1
                  : (b & 0xE0) == 0xC0 ? 2
                  : (b & 0xF0) == 0xE0 ? 3
                  : (b & 0xF8) == 0xF0 ? 4
                                       : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The mask drops the length bits of the lead byte. "€" is E2 82 AC: 2, then 0x82, then 0x20AC.
  u = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (!continuation(c)) return 0;
    u = (u << 6) | (c & 0x3F);
  }
  // The least value for each length, so that overlong forms such as C0 80 are refused.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (u < kLeast[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return n;
}
}  // namespace

bool printableText(std::string_view utf8) {
  bool seen = false;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t u = 0;
    const std::size_t n = characterAt(utf8, i, u);
    if (n == 0 || u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029) return false;
    seen = seen || u != ' ';
    i += n;
  }
  return seen;
}

std::size_t characters(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

std::string cutToColumns(std::string_view utf8, std::size_t columns) {
  if (characters(utf8) <= columns) return std::string(utf8);
  std::string out;
  std::size_t kept = 0;
  // One column is kept back for the "…": "Katharina" in 5 columns becomes "Kath…", in 1 column
  // just "…".
  for (std::size_t i = 0; i < utf8.size() && kept + 1 < columns; ++kept) {
    do out += utf8[i++];
    while (i < utf8.size() && continuation(static_cast<unsigned char>(utf8[i])));
  }
  return columns == 0 ? out : out + "…";
}

}  // namespace sheets
