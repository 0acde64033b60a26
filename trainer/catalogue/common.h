#pragma once
// The common procedures of the catalogue's topic routines and generators.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "trainer/core/task.h"

namespace trainer::catalogue {

inline std::string num(std::int32_t n) { return formatNumber(n); }

// Joins literal pieces and numbers into one text: join("Wenn a = ", num(x), ",  so ").
// A whole number among the parts is written by formatNumber: join(x, " + ", y, " = ").
template <class... Parts>
std::string join(const Parts&... parts) {
  std::string s;
  auto add = [&s](const auto& part) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>)
      s += formatNumber(static_cast<std::int32_t>(part));
    else
      s += std::string_view(part);
  };
  (add(parts), ...);
  return s;
}

// Topic routine: variantCount and topicTitle set, then the variant to run (1..count).
std::uint8_t beginTopic(std::uint8_t count, std::string_view title);

// Draws the pool, again while the lead slot equals lastLead or retry() holds.
template <class Lead, class Retry>
void drawWithLead(Lead lead, Retry retry) {
  drawPoolWhile([&] { return lead() == lastLead || retry(); });
}

// A number task: prompt line, question and answer.
void setNumberTask(std::string_view prompt, std::string_view question, std::int32_t answer);

// '<', '>' or '=' comparing the values of the two sides.
char relationKey(std::int64_t left, std::int64_t right);

inline constexpr std::string_view kRelationPrompt = "Ersetze ? durch <, > oder =";

// A relation task: the two sides, the question built from them and the key.
void setRelationTask(std::string_view prompt, std::string_view left, std::string_view right,
                     std::int64_t leftValue, std::int64_t rightValue);

}  // namespace trainer::catalogue
