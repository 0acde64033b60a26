#pragma once
// The printed protocol of every answer (P) and the worksheet of twenty tasks (R).
#include <string>
#include <string_view>

namespace trainer {

struct Task;

extern bool protocolOn;
// The topic code the trainer was started with, for the names of printed files.
extern int printedTopic;

// P: switches the protocol on (tones rising, header) or off (tones falling, form feed).
void toggleProtocol();
// After every checked answer while the protocol is on, before the verdict is shown.
void printProtocolLine(std::string_view answerText, bool right);
// At the end of the run: the closing form feed when the protocol is on.
void closeProtocol();
// R: a worksheet of twenty fresh tasks of the current topic; the task on screen stays.
void printWorksheet();

// One task line of the worksheet (without line end): letter index 0..19 (A..T), question
// and answer, the cut line in column 62 unless the question is longer than 46 characters.
std::string worksheetLine(int index, const Task& t);

}  // namespace trainer
