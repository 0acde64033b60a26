#include "lernstand/store.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "lernstand/summary.h"
#include "platform/clock/scan_numbers.h"

namespace lernstand {

namespace {
// Lower case of A-Z and of Ä, Ö, Ü (UTF-8 C3 84/96/9C to C3 A4/B6/BC), one byte at a time.
char lowerByte(char previous, char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  const auto p = static_cast<unsigned char>(previous), u = static_cast<unsigned char>(c);
  if (p == 0xC3 && (u == 0x84 || u == 0x96 || u == 0x9C)) return static_cast<char>(u + 0x20);
  return c;
}
}  // namespace

Summary Store::summary(Id child, std::string_view fromDay, std::string_view daysFrom) {
  return summarise(activity(child, fromDay), daysFrom);
}

std::string localInstant(std::string_view local) {
  std::tm t{};
  const std::string text(local);
  const pc::Scanned read =
      pc::scanNumbers(text, "%4d-%2d-%2d %2d:%2d:%2d",
                      {&t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec});
  if (read.numbers != 6 || read.used != text.size()) return text;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;  // as the zone's rules have it on that day
  std::tm asked = t;
  if (std::mktime(&t) == -1) return text;
  // mktime moves a moment that a spring change skips; the offset stays the one it found.
  const long offset = t.tm_gmtoff / 60;
  char out[96];  // room for any value the compiler can see, though a real one takes 25
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", asked.tm_year + 1900,
                asked.tm_mon + 1, asked.tm_mday, asked.tm_hour, asked.tm_min, asked.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char before = i ? a[i - 1] : '\0';
    if (lowerByte(before, a[i]) != lowerByte(before, b[i])) return false;
  }
  return true;
}

std::optional<Child> chosenChild(Store& store, std::string_view name) {
  const std::vector<Child> children = store.children();
  if (!name.empty()) {
    for (const Child& c : children)
      if (sameName(c.name, name)) return c;
    return std::nullopt;
  }
  const std::string last = store.setting(kLastChild);
  for (const Child& c : children)
    if (std::to_string(c.id) == last) return c;
  if (!children.empty()) return children.front();
  return std::nullopt;
}

Child chooseChild(Store& store, std::string_view name) {
  if (auto c = chosenChild(store, name)) return *c;
  const std::string_view newName = name.empty() ? std::string_view("Kind") : name;
  try {
    return {store.addChild(newName), std::string(newName)};
  } catch (const StoreError& e) {
    // Another program set the child up at the same moment: that child it is.
    if (e.kind == StoreError::Kind::Busy) throw;
    for (const Child& c : store.children())
      if (sameName(c.name, newName)) return c;
    throw;
  }
}

}  // namespace lernstand
