/*
 * Converts text between UTF-8 and code page 437 bytes. Both outward paths go through
 * cp437ToUnicode and appendUtf8 but treat control bytes differently: toUtf8 keeps a byte such as
 * 0x0A as it is, while glyphsToUtf8 turns it into its picture. toCp437 accepts either form and
 * gives the same byte back.
 */
#include "platform/cp437/cp437.h"

namespace pc {

namespace {
// Glyphs the PC shows for the control characters 1..31 and 127.
constexpr char16_t kLow[32] = {u'\0', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙',
                               u'♂', u'♀', u'♪', u'♫', u'☼', u'►', u'◄', u'↕', u'‼', u'¶', u'§',
                               u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼'};

// The lead byte tells the length and each further byte carries six bits: é is 0xE9, which gives
// 0xC3 and 0xA9.
void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}
}  // namespace

char32_t cp437ToUnicode(unsigned char c) {
  if (c >= 0x80) return detail::kHigh[c - 0x80];
  if (c == 0x7F) return u'⌂';
  if (c > 0 && c < 0x20) return kLow[c];
  return c;
}

std::string toCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // decodeUtf8 moves i on by at least one byte, so the loop ends even on malformed input, which
    // decodes to 0xFFFD and comes out as '?'.
    char32_t u = detail::decodeUtf8(utf8, i);
    int c = unicodeToCp437(u);
    if (c < 0) {
      // The glyph forms of the control range come back as their bytes.
      c = '?';
      for (int k = 1; k < 32; ++k)
        if (kLow[k] == u) c = k;
      if (u == u'⌂') c = 0x7F;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string toUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char ch : cp437) {
    auto c = static_cast<unsigned char>(ch);
    // Control characters stay themselves in text; only a screen shows their glyphs.
    appendUtf8(out, c < 0x80 ? static_cast<char32_t>(c) : cp437ToUnicode(c));
  }
  return out;
}

std::string glyphsToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char ch : cp437) {
    auto c = static_cast<unsigned char>(ch);
    // Zero has no glyph, so it becomes a blank and puts no NUL into the text.
    appendUtf8(out, c == 0 ? U' ' : cp437ToUnicode(c));
  }
  return out;
}

}  // namespace pc
