#pragma once
// The events a device sends: what the Lernstand records, as compact JSON objects. Checked
// where they enter the server, hashed to tell a repeat from another record's event, and read
// back into the Lernstand's activity for the reports.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lernstand/store.h"

namespace kz {

using nlohmann::json;

inline constexpr std::size_t kMaxBatch = 500;
inline constexpr std::size_t kMaxBody = 1 << 20;
// A task's wrong answers ("x", optional): the first few as typed, each cut to a short text.
// A server names the optional fields it keeps in its pull ("optional"); to one that does not
// (older than they are) the events go without them.
inline constexpr const char* kWrongAnswers = "x";
inline constexpr std::size_t kMaxWrongAnswers = 8;
inline constexpr std::size_t kMaxWrongAnswerBytes = 40;

enum class Kind : int { Start = 1, End = 2, Task = 3, Clock = 4, Game = 5 };

// The kind named by "k", or nullopt.
std::optional<Kind> kindOf(std::string_view name);

// Empty when e is a well-formed event, else what is wrong with it (for the answer).
std::string checkEvent(const json& e);
// Of the content without "seq" and "x": equal for a repeat, different for another event. The
// wrong answers stay out, so that an event sent before they were is the same event with them.
std::int64_t contentHash(const json& e);
// The wrong answers as a task event carries them: at most kMaxWrongAnswers, each cut (at a
// character) to kMaxWrongAnswerBytes.
std::vector<std::string> wireAnswers(const std::vector<std::string>& typed);

// "2026-03-04T10:00:05+01:00" (or ...Z): the UTC seconds, nullopt when it is not such a time.
std::optional<std::int64_t> parseInstant(std::string_view text);
// 36 characters, lower-case hex with hyphens.
bool isUuid(std::string_view text);
bool isEpoch(std::string_view text);  // 32 lower-case hex digits

// The Lernstand's records as events (without seq, child and run, which the record adds); at
// is the moment as the record keeps it in version 2, UTC with its offset.
json startEvent(const lernstand::RunStart& r, const std::string& at);
json endEvent(const std::string& at);
json taskEvent(const lernstand::SolvedTask& t, const std::string& at);
json clockEvent(const lernstand::JudgedSetting& s, const std::string& at);
json gameEvent(const std::string& program, const lernstand::FinishedGame& g, const std::string& at);

// Adds a stored event (its kind and body) to what the child did; run starts and ends add
// nothing there.
void addToActivity(lernstand::Activity& a, Kind kind, const json& body);
// The device's own local time of an event's "at", as the child saw it: "2026-03-04 10:00:05".
std::string localMoment(const std::string& at);

}  // namespace kz
