#pragma once
// Texts from outside (names, classes, codes) as the documents take them.
#include <string>
#include <string_view>

namespace sheets {

// Whether utf8 is well-formed UTF-8 without control characters, and not blank.
bool printableText(std::string_view utf8);
// The number of characters (code points) of well-formed UTF-8.
std::size_t characters(std::string_view utf8);
// The first columns characters of utf8; a longer text ends in "…" within them.
std::string cutToColumns(std::string_view utf8, std::size_t columns);

}  // namespace sheets
