/*
 * Lists the codes a user can give and learns each title by running the topic's routine and reading
 * what it left in the global task.
 */
#include "trainer/core/topic_list.h"

#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace trainer {

std::vector<std::int16_t> commandLineCodes() {
  std::vector<std::int16_t> codes;
  auto range = [&](int first, int last) {
    for (int c = first; c <= last; ++c) codes.push_back(static_cast<std::int16_t>(c));
  };
  range(101, 114);
  range(121, 134);
  range(141, 154);
  // The bound keeps out the internal codes 11, 21 and 31.
  for (const TopicEntry& e : allTopics())
    if (e.code >= 200) codes.push_back(e.code);
  return codes;
}

std::vector<TopicListing> listTopics() {
  std::vector<TopicListing> out;
  for (std::int16_t code : commandLineCodes()) {
    resetRunState();
    topicCode = applyTableCode(code);
    // Only table codes are changed by applyTableCode: 103 becomes 11, while 401 stays 401.
    std::string prompt = topicCode != code ? task.promptLine.str() : std::string();
    runTopic();
    out.push_back({code, task.topicTitle.str(), prompt});
  }
  resetRunState();
  return out;
}

}  // namespace trainer
