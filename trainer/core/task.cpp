/*
 * Holds the shared task and random pool and refills the pool from a seed taken from the clock.
 * Generators call drawPoolWhile with a condition that rejects unsuitable draws, then read the
 * slots.
 */
#include "trainer/core/task.h"

namespace trainer {

Task task;
RandomPool pool;
std::uint8_t variantCount = 0;
std::uint8_t lastLead = 0;
std::uint8_t lastSmall = 0;
Random random;

namespace {
pc::Time lastDrawTime;

std::uint8_t slot(std::uint32_t range, int low) { return static_cast<std::uint8_t>(random.below(range) + static_cast<std::uint32_t>(low)); }
}  // namespace

void seedFromClock() {
  pc::Time t = pc::getTime();
  // Hour and minute fill the low 16 bits, second and hundredths the high 16: 10:30 gives 2590 in
  // the low half.
  random.seed = static_cast<std::uint32_t>(t.hour * 256 + t.minute) |
                (static_cast<std::uint32_t>(t.second * 256 + t.hundredths) << 16);
}

void drawRandomPool() {
  pc::Time t = pc::getTime();
  lastDrawTime = t;
  random.seed = static_cast<std::uint32_t>(t.hundredths) * 975737u +
                static_cast<std::uint32_t>((t.second * 7397) % 65536) +
                static_cast<std::uint32_t>((t.hour * 13) % 65536);
  RandomPool& p = pool;
  p.lowA = slot(6, 4);
  p.digitA = slot(8, 2);
  p.digitB = slot(8, 2);
  p.tenA = slot(10, 1);
  p.smallA = slot(5, 1);
  p.smallB = slot(5, 1);
  p.digitC = slot(8, 2);
  p.numA = slot(99, 1);
  p.numB = slot(99, 1);
  p.digitD = slot(8, 2);
  p.numC = slot(99, 1);
  p.numD = slot(99, 1);
  p.numE = slot(99, 1);
  // The rest slots take their range from the digits, so the digits must be drawn first.
  p.restA = slot(9u - p.digitA, 0);
  p.restB = slot(9u - p.digitB, 0);
  p.restC = slot(9u - p.digitC, 0);
  p.restD = slot(9u - p.digitD, 0);
}

void drawPoolWhile(const std::function<bool()>& retry) {
  drawRandomPool();
  while (retry()) {
    // The seed depends only on the clock, so drawing again within the same tick would repeat the
    // rejected pool.
    pc::waitForClockChange(lastDrawTime);
    drawRandomPool();
  }
}

std::uint8_t pickVariant(std::uint8_t count) {
  seedFromClock();
  return static_cast<std::uint8_t>(random.below(count) + 1);
}

std::string formatNumber(std::int32_t n) { return std::to_string(n); }

void resetTaskState() {
  task = Task{};
  task.relationSlot = "  ?  ";
  pool = RandomPool{};
  variantCount = 0;
  lastLead = 0;
  lastSmall = 0;
  random = Random{};
  lastDrawTime = pc::Time{};
}

}  // namespace trainer
