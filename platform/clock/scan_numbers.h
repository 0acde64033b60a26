#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace pc {

struct Scanned {
  int numbers;       // how many numbers were read and stored, in order
  std::size_t used;  // the characters of the text read up to there
};

// Reads the numbers of a written date and time ("2024-03-04 10:00:00") as sscanf does with
// a format of "%d", "%Nd", blanks and plain characters, without C's formatted input, which
// would make the web module kilobytes larger. A number is a sign and digits, at most N
// characters of them, after any white space; one that does not fit an int ends the reading.
Scanned scanNumbers(std::string_view text, std::string_view format,
                    std::initializer_list<int*> out);

}  // namespace pc
