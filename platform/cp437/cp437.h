#pragma once
// Code page 437: the character set every text of the system is held in.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// The Unicode character that a code page 437 byte shows.
char32_t cp437ToUnicode(unsigned char c);
// The code page 437 byte for a Unicode character, or -1 when it has none.
constexpr int unicodeToCp437(char32_t u);

// UTF-8 to code page 437; characters without a code page 437 form become '?'.
std::string toCp437(std::string_view utf8);
// Code page 437 to UTF-8; control characters stay as they are (text files, printers).
std::string toUtf8(std::string_view cp437);
// Code page 437 to UTF-8 as a screen shows it: control characters as their PC glyphs.
std::string glyphsToUtf8(std::string_view cp437);

namespace detail {
// The upper half of the code page (0x80..0xFF) and the glyphs of the control range.
inline constexpr std::array<char16_t, 128> kHigh = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00a0'};

constexpr char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0) return 0xFFFD;
  char32_t u = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    u = (u << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return u;
}

template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <std::size_t N>
struct Cp437Text {
  char data[N]{};
  std::size_t size = 0;
};

template <Utf8Literal S>
consteval auto convertLiteral() {
  Cp437Text<sizeof(S.text)> out;
  std::string_view in(S.text, sizeof(S.text) - 1);
  for (std::size_t i = 0; i < in.size();) {
    int c = unicodeToCp437(decodeUtf8(in, i));
    if (c < 0) throw "character has no code page 437 form";
    out.data[out.size++] = static_cast<char>(c);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kLiteral = convertLiteral<S>();
}  // namespace detail

constexpr int unicodeToCp437(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  for (std::size_t i = 0; i < detail::kHigh.size(); ++i)
    if (detail::kHigh[i] == u) return static_cast<int>(0x80 + i);
  return -1;
}

// "Grüße"_cp: a UTF-8 literal converted to code page 437 at compile time; its size
// counts characters.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp() {
  return {detail::kLiteral<S>.data, detail::kLiteral<S>.size};
}

}  // namespace pc
