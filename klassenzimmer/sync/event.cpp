/*
 * Checks, builds and reads back the JSON events that record what a child did. checkEvent returns
 * an empty string for a valid event and otherwise a German reason. The builders turn Lernstand
 * records into events without seq, child and run, which checkEvent demands, so these have to be
 * added before an event can pass. addToActivity goes the other way and appends an event to an
 * Activity. The short keys are shared by all three sides, so a changed field has to change in each
 * of them.
 */
#include "klassenzimmer/sync/event.h"

#include <sodium.h>

#include <cstring>
#include <ctime>

namespace kz {

namespace {

// Counted in bytes, so a text with umlauts reaches it with fewer characters.
constexpr std::size_t kMaxText = 200;

bool isText(const json& e, const char* key) {
  const auto it = e.find(key);
  return it != e.end() && it->is_string() && it->get_ref<const std::string&>().size() <= kMaxText;
}

// Fractions are refused even when whole, such as 3.0. An unsigned value too large for int64 turns
// negative here and fails against lo, which is 0 or more in every call below.
bool isInt(const json& e, const char* key, std::int64_t lo, std::int64_t hi) {
  const auto it = e.find(key);
  if (it == e.end() || !it->is_number_integer()) return false;
  const auto v = it->get<std::int64_t>();
  return v >= lo && v <= hi;
}

bool isBool(const json& e, const char* key) {
  const auto it = e.find(key);
  return it != e.end() && it->is_boolean();
}

bool isNumber(const json& e, const char* key, double lo, double hi) {
  const auto it = e.find(key);
  if (it == e.end() || !it->is_number()) return false;
  const double v = it->get<double>();
  return v >= lo && v <= hi;
}

// Absent, or a list of at most kMaxWrongAnswers short texts.
bool isAnswerList(const json& e, const char* key) {
  const auto it = e.find(key);
  if (it == e.end()) return true;
  // An empty list is refused, so having no wrong answers is written in one way only: without the
  // key.
  if (!it->is_array() || it->empty() || it->size() > kMaxWrongAnswers) return false;
  for (const json& a : *it)
    if (!a.is_string() || a.get_ref<const std::string&>().size() > kMaxWrongAnswerBytes)
      return false;
  return true;
}

// Lower case only. An empty string passes, so the callers settle the length themselves.
bool isHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Reads n decimal digits from position at. ok is only ever cleared, never set, so one flag can
// gather the outcome of many calls and be tested once at the end.
int digits(std::string_view s, std::size_t at, std::size_t n, bool& ok) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<Kind> kindOf(std::string_view name) {
  if (name == "start") return Kind::Start;
  if (name == "end") return Kind::End;
  if (name == "task") return Kind::Task;
  if (name == "clock") return Kind::Clock;
  if (name == "game") return Kind::Game;
  return std::nullopt;
}

bool isUuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !isHex(s.substr(i, 1))) return false;
  }
  return true;
}

bool isEpoch(std::string_view s) { return s.size() == 32 && isHex(s); }

std::optional<std::int64_t> parseInstant(std::string_view s) {
  // YYYY-MM-DDThh:mm:ss then Z or +hh:mm / -hh:mm
  if (s.size() != 20 && s.size() != 25) return std::nullopt;
  bool ok = s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':';
  std::tm tm{};
  tm.tm_year = digits(s, 0, 4, ok) - 1900;
  tm.tm_mon = digits(s, 5, 2, ok) - 1;
  tm.tm_mday = digits(s, 8, 2, ok);
  tm.tm_hour = digits(s, 11, 2, ok);
  tm.tm_min = digits(s, 14, 2, ok);
  tm.tm_sec = digits(s, 17, 2, ok);
  int offset = 0;
  if (s.size() == 20) {
    ok = ok && s[19] == 'Z';
  } else {
    ok = ok && (s[19] == '+' || s[19] == '-') && s[22] == ':';
    offset = (digits(s, 20, 2, ok) * 60 + digits(s, 23, 2, ok)) * 60;
    if (s[19] == '-') offset = -offset;
  }
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (!ok || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
      tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60 || offset < -14 * 3600 ||
      offset > 14 * 3600)
    return std::nullopt;
  // timegm takes the fields as UTC, so the offset comes off again: 08:15:00+01:00 has offset 3600
  // and gives the instant 07:15:00Z.
  return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

// Each key is tested for presence and type before its value is used, so the e["..."] lookups on
// the const object always find their key.
std::string checkEvent(const json& e) {
  if (!e.is_object()) return "ein Ereignis ist kein Objekt";
  // Up to 2^53 every whole number is exact in a double, so seq and run also survive JSON readers
  // that keep numbers that way.
  if (!isInt(e, "seq", 1, std::int64_t{1} << 53)) return "seq fehlt oder ist ungültig";
  if (!isText(e, "child") || !isUuid(e["child"].get_ref<const std::string&>()))
    return "child ist keine UUID";
  if (!isInt(e, "run", 0, std::int64_t{1} << 53)) return "run fehlt oder ist ungültig";
  if (!isText(e, "at") || !parseInstant(e["at"].get_ref<const std::string&>()))
    return "at ist kein Zeitpunkt";
  if (!isText(e, "k")) return "k fehlt";
  const auto kind = kindOf(e["k"].get_ref<const std::string&>());
  if (!kind) return "unbekannte Art " + e["k"].get<std::string>();
  // The keys every kind has: seq, child, run, at and k. Each case adds its own.
  std::size_t fields = 5;
  switch (*kind) {
    case Kind::Start:
      if (!isText(e, "p") || !isInt(e, "t", 0, 9999)) return "start braucht p und t";
      fields += 2;
      break;
    case Kind::End:
      break;
    case Kind::Task:
      if (!isInt(e, "t", 0, 9999) || !isText(e, "q") || !isText(e, "a") ||
          !isInt(e, "w", 0, 1000) || !isBool(e, "f") || !isNumber(e, "s", 0, 86400))
        return "task braucht t, q, a, w, f und s";
      if (!isAnswerList(e, "x"))
        return "x ist keine Liste von höchstens " + std::to_string(kMaxWrongAnswers) +
               " Antworten mit höchstens " + std::to_string(kMaxWrongAnswerBytes) + " Bytes";
      // x is the one optional key: a task has 11 fields without it and 12 with it.
      fields += e.contains("x") ? 7 : 6;
      break;
    case Kind::Clock:
      if (!isInt(e, "h", 0, 23) || !isInt(e, "m", 0, 59) || !isInt(e, "n", 1, 1000) ||
          !isBool(e, "r"))
        return "clock braucht h, m, n und r";
      fields += 4;
      break;
    case Kind::Game:
      if (!isText(e, "p") || !isInt(e, "l", 1, 1000000) || !isInt(e, "n", 0, 1000))
        return "game braucht p, l und n";
      fields += 3;
      break;
  }
  // All expected keys have been found by now, so a different size can only mean extra ones. A new
  // key in an event therefore needs its count raised above, or the event is refused.
  if (e.size() != fields) return "unbekannte Felder im Ereignis";
  return {};
}

// Works on a copy without seq and x, so two events that differ only in these get the same hash.
// Any other field, child, run and at included, changes it.
std::int64_t contentHash(const json& e) {
  json content = e;
  content.erase("seq");
  content.erase("x");
  const std::string text = content.dump();
  unsigned char out[8];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  std::int64_t h = 0;
  std::memcpy(&h, out, sizeof h);
  return h;
}

json startEvent(const lernstand::RunStart& r, const std::string& at) {
  return {{"k", "start"}, {"at", at}, {"p", r.program}, {"t", r.topic}};
}

json endEvent(const std::string& at) { return {{"k", "end"}, {"at", at}}; }

// Brings typed answers within the limits that isAnswerList checks: the first kMaxWrongAnswers are
// kept, the rest dropped, and long ones shortened.
std::vector<std::string> wireAnswers(const std::vector<std::string>& typed) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < typed.size() && i < kMaxWrongAnswers; ++i) {
    std::string a = typed[i];
    if (a.size() > kMaxWrongAnswerBytes) {
      // a[cut] is the first byte to be dropped. While it is a continuation byte the cut would
      // split a character, so it moves back to that character's start and the whole character
      // goes.
      std::size_t cut = kMaxWrongAnswerBytes;
      while (cut > 0 && (static_cast<unsigned char>(a[cut]) & 0xC0) == 0x80) --cut;
      a.resize(cut);
    }
    out.push_back(std::move(a));
  }
  return out;
}

json taskEvent(const lernstand::SolvedTask& t, const std::string& at) {
  json e = {{"k", "task"},     {"at", at},          {"t", t.topic},    {"q", t.question},
            {"a", t.expected}, {"w", t.wrongTries}, {"f", t.firstTry}, {"s", t.seconds}};
  // Left out when there are none, since checkEvent refuses an empty list.
  if (!t.wrongAnswers.empty()) e["x"] = wireAnswers(t.wrongAnswers);
  return e;
}

json clockEvent(const lernstand::JudgedSetting& s, const std::string& at) {
  return {{"k", "clock"},        {"at", at},       {"h", s.targetHour},
          {"m", s.targetMinute}, {"n", s.attempt}, {"r", s.right}};
}

json gameEvent(const std::string& program, const lernstand::FinishedGame& g,
               const std::string& at) {
  return {{"k", "game"}, {"at", at}, {"p", program}, {"l", g.limit}, {"n", g.tries}};
}

// "2026-03-04T08:15:00+01:00" becomes "2026-03-04 08:15:00". The offset is dropped, not applied,
// so the time stays the one on the sender's clock. Anything under 19 characters is returned
// unchanged.
std::string localMoment(const std::string& at) {
  return at.size() >= 19 ? at.substr(0, 10) + " " + at.substr(11, 8) : at;
}

// Missing keys fall back to defaults, but a key of the wrong type makes value throw, so b should
// have the types that checkEvent requires.
void addToActivity(lernstand::Activity& a, Kind kind, const json& b) {
  const std::string local = localMoment(b.value("at", std::string()));
  switch (kind) {
    case Kind::Task:
      a.tasks.push_back({.at = local,
                         .topic = b.value("t", 0),
                         .question = b.value("q", std::string()),
                         .expected = b.value("a", std::string()),
                         .wrongTries = b.value("w", 0),
                         .firstTry = b.value("f", true),
                         .seconds = b.value("s", 0.0),
                         .wrongAnswers = b.value("x", std::vector<std::string>())});
      break;
    case Kind::Clock:
      a.settings.push_back({.at = local,
                            .targetHour = b.value("h", 0),
                            .targetMinute = b.value("m", 0),
                            .attempt = b.value("n", 1),
                            .right = b.value("r", false)});
      break;
    case Kind::Game:
      a.games.push_back({b.value("p", std::string()),
                         {.at = local, .limit = b.value("l", 0), .tries = b.value("n", 0)}});
      break;
    // Start and end add nothing to the activity; only tasks, clock settings and games are entries
    // in it.
    case Kind::Start:
    case Kind::End:
      break;
  }
}

}  // namespace kz
