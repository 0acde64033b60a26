#pragma once
// The common procedures of the catalogue's topic routines and generators.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "trainer/core/task.h"
#include "trainer/core/topics.h"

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

// A number task with an empty prompt line.
inline void ask(std::string_view question, std::int32_t answer) {
  setNumberTask("", question, answer);
}

// The two-number tasks x " + " y " = ", x " - " y " = ", x " x " y " = " with their results,
// and x " : " y " = " with its quotient.
void askSum(std::int32_t x, std::int32_t y, std::string_view prompt = {});
void askDifference(std::int32_t x, std::int32_t y, std::string_view prompt = {});
void askProduct(std::int32_t x, std::int32_t y, std::string_view prompt = {});
void askQuotient(std::int32_t x, std::int32_t y, std::int32_t quotient);

// The generator of a variant led by digitA: the answer mode set first (0 leaves it), the
// draw while digitA equals lastLead or retry() holds (no retry when null), the task, and
// lastLead := digitA unless the variant keeps it.
void runLeadVariant(bool (*retry)(), void (*build)(), bool keepsLead, std::uint8_t answerMode);

template <const auto& Topics, auto Run, std::size_t I>
void runTableRow() {
  Run(Topics[I]);
}

// The dispatch rows of a table of topics: one routine per row, each running Run(row).
template <const auto& Topics, auto Run>
std::span<const TopicEntry> tableEntries() {
  static const auto entries = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TopicEntry, sizeof...(I)>{
        TopicEntry{Topics[I].code, &runTableRow<Topics, Run, I>}...};
  }
  (std::make_index_sequence<std::size(Topics)>{});
  return entries;
}

// '<', '>' or '=' comparing the values of the two sides.
char relationKey(std::int64_t left, std::int64_t right);

inline constexpr std::string_view kRelationPrompt = "Ersetze ? durch <, > oder =";

// A relation task: the two sides, the question built from them and the key.
void setRelationTask(std::string_view prompt, std::string_view left, std::string_view right,
                     std::int64_t leftValue, std::int64_t rightValue);

}  // namespace trainer::catalogue
