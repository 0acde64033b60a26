/*
 * Builds multiplication and division tasks from the random pool. Each routine draws until the row
 * is switched on in tableSelection and the lead differs from lastLead, then stores question,
 * answer and the new lead for the next draw.
 */
#include "trainer/core/tables.h"

#include "platform/cp437/cp437.h"
#include "trainer/catalogue/common.h"
#include "trainer/core/topics.h"

namespace trainer {

using catalogue::join;
using catalogue::num;
using pc::operator""_cp;

namespace {
bool rowOff(int index) { return tableSelection[static_cast<std::size_t>(index)] == 0; }
}  // namespace

void smallTableTopic() {
  catalogue::beginTopic(1, "Das kleine Einmaleins");
  const RandomPool& p = pool;
  drawPoolWhile([&] { return p.digitA == lastLead || rowOff(p.tenA); });
  task.questionText = join(num(p.digitA), " x ", num(p.tenA), " = ");
  task.expectedNumber = p.tenA * p.digitA;
  lastLead = p.digitA;
}

void largeTableTopic() {
  catalogue::beginTopic(1, "Das große Einmaleins"_cp);
  const RandomPool& p = pool;
  auto a = [&] { return p.digitA + p.digitB; };
  auto row = [&] { return p.tenA + 10; };
  // The first factor may not exceed the second: 17 x 15 is drawn again, while 17 x 18 is shown as
  // 17 x 10 + 17 x 8 and expects 306.
  drawPoolWhile([&] { return row() < a() || a() == lastLead || rowOff(p.tenA); });
  task.questionText = join(num(a()), " x ", num(row()), " = ", num(a()), " x 10 + ", num(a()), " x ",
                           num(p.tenA), " = ");
  task.expectedNumber = a() * row();
  lastLead = static_cast<std::uint8_t>(a());
}

void divisionTableTopic() {
  catalogue::beginTopic(1, "Teil-Aufgaben");
  const RandomPool& p = pool;
  drawPoolWhile([&] { return p.digitA == lastLead || rowOff(p.tenA); });
  // The dividend is built from the answer, so the division leaves no remainder: 42 : 7 gives 6.
  task.questionText = join(num(p.tenA * p.digitA), " : ", num(p.tenA), " = ");
  task.expectedNumber = p.digitA;
  lastLead = p.digitA;
}

}  // namespace trainer
