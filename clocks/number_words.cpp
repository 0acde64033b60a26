/*
 * Turns a text of digits into one German number word. buildNumberWords pads the text to 18 digits
 * and walks through six groups of three, highest first; appendGroupWords spells each group and a
 * scale word follows. All parts collect in the shared numberWordsText, which each conversion
 * clears, so a caller must use or copy the result before the next one.
 */
#include "clocks/number_words.h"

#include <array>

#include "common/graphics_start.h"
#include "platform/cp437/cp437.h"
#include "platform/graphics/graphics.h"

namespace clocks {

using pc::operator""_cp;

std::string numberWordsText;

namespace {
constexpr std::array<std::string_view, 10> kDigitWords = {
    "null", "ein", "zwei", "drei", "vier", "fünf"_cp, "sechs", "sieben", "acht", "neun"};

struct Scale {
  std::string_view singular, plural;
};
// Indexed by group, highest first; the last group has no scale word.
constexpr std::array<Scale, 6> kScales = {{{"billiarde", "billiarden"},
                                           {"billion", "billionen"},
                                           {"milliarde", "milliarden"},
                                           {"million", "millionen"},
                                           {"tausend", "tausend"},
                                           {"", ""}}};

// Cuts the text back after each addition, so it never exceeds 255 characters.
void append(std::string_view s) {
  numberWordsText += s;
  if (numberWordsText.size() > 255) numberWordsText.resize(255);
}

// Expects 2 to 9; the regular case joins digit and ending, as in vierzig.
void appendTensWord(int tens) {
  switch (tens) {
    case 2:
      append("zwanzig");
      break;
    case 3:
      append("dreißig"_cp);
      break;
    case 6:
      append("sechzig");
      break;
    case 7:
      append("siebzig");
      break;
    default:
      appendDigitWord(tens);
      append("zig");
  }
}
}  // namespace

// d indexes the table directly and must be 0 to 9.
void appendDigitWord(int d) { append(kDigitWords[static_cast<std::size_t>(d)]); }

void appendGroupWords(int v) {
  if (int h = v / 100; h > 0) {
    appendDigitWord(h);
    append("hundert");
  }
  int r = v % 100;
  switch (r) {
    case 0:
      return;
    case 10:
      append("zehn");
      return;
    case 11:
      append("elf");
      return;
    case 12:
      append("zwölf"_cp);
      return;
    case 16:
      append("sechzehn");
      return;
    case 17:
      append("siebzehn");
      return;
    default:
      break;
  }
  if (r < 10) {
    appendDigitWord(r);
  } else if (r < 20) {
    appendDigitWord(r % 10);
    append("zehn");
  } else {
    // Units come before tens: 345 gives dreihundert, fünf, und, vierzig.
    if (int u = r % 10; u > 0) {
      appendDigitWord(u);
      append("und");
    }
    appendTensWord(r / 10);
  }
}

void buildNumberWords(std::string_view digits) {
  numberWordsText.clear();
  std::string text(digits.substr(0, 21));
  if (text.size() < 18) text.insert(0, 18 - text.size(), '0');
  // Needed because the loop skips zero groups and would leave the text empty.
  if (text.compare(0, 18, std::string(18, '0')) == 0) {
    append("null");
    return;
  }
  for (std::size_t g = 0; g < 6; ++g) {
    int v = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      char c = text[3 * g + i];
      // A character that is not a digit counts as 0.
      v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    if (v == 0) continue;
    appendGroupWords(v);
    // A group takes the singular scale word only when its value is one (elfmillionen).
    append(v == 1 ? kScales[g].singular : kScales[g].plural);
  }
}

void drawNumberWords(std::string_view digits) {
  buildNumberWords(digits);
  pc::gfx::setColor(14);
  common::smallText(6);
  pc::gfx::outText(numberWordsText);
}

}  // namespace clocks
