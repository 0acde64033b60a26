#pragma once
// The task on screen, the random pool it is drawn from, and the contract of topic routines
// and generators.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"

namespace trainer {

// A length-limited text in code page 437; a longer value is cut at the maximum.
template <std::size_t Max>
class Text {
 public:
  Text() = default;
  Text(std::string_view s) { assign(s); }  // NOLINT: texts are assigned from any string
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const std::string& s) { return *this = std::string_view(s); }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
  const std::string& str() const { return value_; }
  operator std::string_view() const { return value_; }  // NOLINT
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  void clear() { value_.clear(); }
  static constexpr std::size_t maxSize() { return Max; }
  bool operator==(const Text&) const = default;

 private:
  void assign(std::string_view s) { value_.assign(s.substr(0, Max)); }
  std::string value_;
};

struct Task {
  Text<60> topicTitle;
  Text<60> promptLine;
  Text<60> questionText;
  std::int32_t expectedNumber = 0;
  char expectedKey = ' ';
  std::uint8_t answerMode = 1;  // 1 number typed, 2 relation key, 3 yes/no key
  Text<20> leftText;
  Text<20> rightText;
  Text<6> relationSlot;
  bool operator==(const Task&) const = default;
};

struct RandomPool {
  std::uint8_t lowA, digitA, digitB, tenA, smallA, smallB, digitC, numA, numB, digitD, numC, numD,
      numE, restA, restB, restC, restD;
};

// The trainer's global state for the whole run.
extern Task task;
extern RandomPool pool;
extern std::uint8_t variantCount;
extern std::uint8_t lastLead;
extern std::uint8_t lastSmall;

// The one random generator of the trainer: seed := seed * 134775813 + 1 (mod 2^32);
// a value below n is (seed div 65536) mod n of the new seed.
struct Random {
  std::uint32_t seed = 0;
  std::uint32_t below(std::uint32_t n) {
    seed = seed * 134775813u + 1u;
    return n == 0 ? 0 : (seed >> 16) % n;
  }
};
extern Random random;

// Seeds the generator from the clock: low 16 bits hour * 256 + minute, high 16 bits
// second * 256 + hundredths.
void seedFromClock();

void drawRandomPool();
// Draws the pool, and draws it again while retry() holds. A draw with the same clock
// reading as the failed one would give the same pool, so it waits for the clock to move.
void drawPoolWhile(const std::function<bool()>& retry);
std::uint8_t pickVariant(std::uint8_t count);
std::string formatNumber(std::int32_t n);

// Resets the whole run state (task, pool, leads, generator), as at program start.
void resetTaskState();

}  // namespace trainer
