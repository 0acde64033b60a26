#pragma once
// Every topic code of the command line with the title its routine sets.
#include <cstdint>
#include <string>
#include <vector>

namespace trainer {

struct TopicListing {
  std::int16_t code;    // as given on the command line
  std::string title;    // topicTitle, code page 437
  std::string prompt;   // the row text of a table code, else empty
};

// The 154 codes: the table codes 101..114, 121..134, 141..154 and the catalogue codes.
std::vector<std::int16_t> commandLineCodes();
// Runs each topic once (under the caller's platform session) to learn its title.
std::vector<TopicListing> listTopics();

}  // namespace trainer
