#include "clocks/number_words.h"

#include <gtest/gtest.h>

#include "platform/cp437/cp437.h"

TEST(NumberWords, WorkedResults) {
  struct Case {
    const char* digits;
    const char* words;
  } cases[] = {
      {"0", "null"},
      {"1", "ein"},
      {"13", "dreizehn"},
      {"21", "einundzwanzig"},
      {"30", "dreißig"},
      {"45", "fünfundvierzig"},
      {"59", "neunundfünfzig"},
      {"101", "einhundertein"},
      {"117", "einhundertsiebzehn"},
      {"1000", "eintausend"},
      {"2021", "zweitausendeinundzwanzig"},
      {"1000000", "einmillion"},
      {"2000000", "zweimillionen"},
      {"123456789",
       "einhundertdreiundzwanzigmillionenvierhundertsechsundfünfzigtausendsiebenhundertneunundachtz"
       "ig"},
      // A group takes the singular only when it is exactly one.
      {"11000000", "elfmillionen"},
      {"21000000", "einundzwanzigmillionen"},
      {"21000000000", "einundzwanzigmilliarden"},
      {"1000000000000000", "einbilliarde"},
      // Zeros: the whole number, and inner groups that add nothing.
      {"000", "null"},
      {"1000001", "einmillionein"},
      {"1001", "eintausendein"},
      {"100", "einhundert"},
      {"12", "zwölf"},
      {"16", "sechzehn"},
      // Every round ten, without a unit in front: the fixed tens words and those made from
      // a digit word and "zig".
      {"20", "zwanzig"},
      {"40", "vierzig"},
      {"50", "fünfzig"},
      {"60", "sechzig"},
      {"70", "siebzig"},
      {"80", "achtzig"},
      {"90", "neunzig"},
      {"2300000", "zweimillionendreihunderttausend"},
  };
  for (const auto& c : cases) {
    clocks::buildNumberWords(c.digits);
    EXPECT_EQ(pc::toUtf8(clocks::numberWordsText), c.words) << c.digits;
  }
}

TEST(NumberWords, OnlyTheFirstEighteenDigitsAreRead) {
  clocks::buildNumberWords("1000000000000000000");  // 19 digits: the 18 first are read
  EXPECT_EQ(pc::toUtf8(clocks::numberWordsText), "einhundertbilliarden");
}
