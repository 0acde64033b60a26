#pragma once
// The topic routines of the catalogue, one unit per group of topics.
#include <span>

#include "trainer/core/topics.h"

namespace trainer::catalogue {

// Numbers to 20 and to 100 (first and second school year).
std::span<const TopicEntry> numbersTo10();          // 201..212
std::span<const TopicEntry> numbersTo20();          // 213..221
std::span<const TopicEntry> tensAndSums();          // 222..234
std::span<const TopicEntry> tensAndUnitsTo100();    // 301..305
std::span<const TopicEntry> twoDigitEquations();    // 306..308
std::span<const TopicEntry> chainsTo100();          // 309..312
std::span<const TopicEntry> sumsTo200AndTimes();    // 313..319
std::span<const TopicEntry> timesPlusBrackets();    // 320..323
std::span<const TopicEntry> timesDifferences();     // 324..326
std::span<const TopicEntry> productsQuotients();    // 327..332

// Large numbers (third and fourth school year).
std::span<const TopicEntry> hundredsThousands();    // 401..406
std::span<const TopicEntry> tensHundreds();         // 407..411
std::span<const TopicEntry> threeFourDigits();      // 412..417
std::span<const TopicEntry> largeAddSub();          // 418..424
std::span<const TopicEntry> multiplication();       // 425..428
std::span<const TopicEntry> division();             // 429..432
std::span<const TopicEntry> comparing();            // 433..437
std::span<const TopicEntry> digitDivisionChains();  // 438..440
std::span<const TopicEntry> mixedBrackets();        // 441..444
std::span<const TopicEntry> largeEquations();       // 445..446

}  // namespace trainer::catalogue
