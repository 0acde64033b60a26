/*
 * Prints two kinds of document, a running protocol of answers and a worksheet of generated tasks,
 * sending both line by line to the platform printer. protocolOn is the protocol's whole state:
 * switching it on prints a header, and switching it off or closing the run prints a form feed. The
 * worksheet uses the shared task as its workspace and puts the displayed task back at the end.
 */
#include "trainer/core/printing.h"

#include <array>
#include <string>

#include "platform/clock/clock.h"
#include "platform/cp437/cp437.h"
#include "platform/printer/printer.h"
#include "platform/sound/sound.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace trainer {

bool protocolOn = false;
int printedTopic = 0;

namespace {
// Indexed directly by the date's weekday, so 0 stands for Sunday.
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
constexpr std::string_view kIndent = "               ";  // 15 blanks

void printLine(std::string_view text = {}) {
  std::string line(text);
  line += "\r\n";
  pc::printer().printText(line);
}

void formFeed() { printLine("\f"); }

// Without a printer each document is a PDF file of its own, named for what it is.
void nameDocument(std::string_view what) {
  std::string name(what);
  // Without a topic code the document keeps its bare name.
  if (printedTopic != 0) name.append(" ").append(std::to_string(printedTopic));
  pc::printer().nameDocument(name);
}

struct Note {
  int hz, ms;
};
// Plays the notes one after another and returns only when the last has ended; the tone is then
// switched off explicitly.
void play(std::initializer_list<Note> notes) {
  for (const Note& n : notes) {
    pc::sound(n.hz);
    pc::delay(n.ms);
  }
  pc::noSound();
}

std::string n(int v) { return formatNumber(v); }

void printProtocolHeader() {
  nameDocument("Protokoll");
  pc::Date d = pc::getDate();
  pc::Time t = pc::getTime();
  printLine();
  printLine("               P R O T O K O L L");
  printLine(std::string(kIndent) + "vom " +
            std::string(kWeekdayNames[static_cast<std::size_t>(d.weekday)]) + ", den " + n(d.day) +
            "." + n(d.month) + "." + n(d.year) + ", Beginn um " + n(t.hour) + " Uhr " +
            n(t.minute));
  printLine();
  printLine(std::string(kIndent) + task.topicTitle.str());
  printLine("               ===================================");
  printLine();
}

std::string answerOf(const Task& t) {
  return t.answerMode == 1 ? formatNumber(t.expectedNumber) : std::string(1, t.expectedKey);
}
}  // namespace

// Seven blanks, the letter and the seven-character separator take 15 columns, and the question is
// padded to 46, so the bar lands in column 62. A question of 10 characters gets 36 blanks; one of
// 46 or more gets none.
std::string worksheetLine(int index, const Task& t) {
  const char mark = static_cast<char>('A' + index);
  const std::string& q = t.questionText.str();
  std::string line = std::string(7, ' ') + mark + "   |   " + q;
  if (q.size() < 46) line += std::string(46 - q.size(), ' ');
  line += "|    ";
  line += mark;
  line += " = " + answerOf(t);
  return line;
}

void toggleProtocol() {
  if (!protocolOn) {
    play({{200, 50}, {400, 100}, {800, 200}});
    protocolOn = true;
    printProtocolHeader();
  } else {
    protocolOn = false;
    play({{800, 50}, {400, 100}, {200, 200}});
    formFeed();
  }
}

void printProtocolLine(std::string_view answerText, bool right) {
  printLine(std::string(kIndent) + task.questionText.str() + std::string(answerText) +
            (right ? "  richtig" : "    !!!  falsch"));
  printLine();
}

void closeProtocol() {
  if (!protocolOn) return;
  formFeed();
  protocolOn = false;  // the run is over; a second call (window closed) prints nothing more
}

void printWorksheet() {
  play({{200, 50}, {400, 100}, {1000, 50}});
  pc::delay(200);
  play({{400, 50}, {800, 100}, {1500, 50}});
  // runTopic overwrites the shared task twenty times below. Without this copy, the question on
  // screen would be checked against the answer of the last printed task.
  const Task saved = task;
  nameDocument("Rechenblatt");
  printLine();
  printLine("           R E C H E N B L A T T                             |    Bei Bedarf");
  printLine();
  printLine("           " + task.topicTitle.str());
  printLine("           ==================================================|    abschneiden");
  printLine();
  printLine();
  // 12 blanks and 49 line characters fill 61 columns, so the rule stops just before the cut line.
  const std::string rule = std::string(12, ' ') + std::string(49, '\xC4');
  for (int letter = 0; letter < 20; ++letter) {
    runTopic();
    printLine(worksheetLine(letter, task));
    printLine(rule);
    // Letters 4, 9, 14 and 19 end a group, which gives four blocks of five tasks.
    if (letter % 5 == 4) {
      printLine();
      printLine();
    }
  }
  formFeed();
  if (protocolOn) nameDocument("Protokoll");  // what follows goes on with the protocol
  // lastLead stays at the last printed task; only the task on screen comes back.
  task = saved;
}

}  // namespace trainer
