/*
 * Entry point of the trainer: it answers help and version requests, prints the topic list for
 * --list, or hands the arguments to trainerMain inside a platform session. The list runs in a
 * headless session of its own, because titles are only known once the topic routines have run.
 */
#include <cstdio>
#include <cstring>

#include "platform/cp437/cp437.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"
#include "trainer/core/entry.h"
#include "trainer/core/topic_list.h"

namespace {
const pc::ProgramHelp kHelp = {
    "trainer",
    "trainer CODE",
    "Dr. Wobbel Mathe: übt Kopfrechnen und schriftliches Rechnen für die Klassen 1 bis 4.\n"
    "Mit P wird jede Antwort protokolliert, mit R ein Rechenblatt gedruckt; Esc beendet.",
    "  CODE    das Thema: 101-114 kleines Einmaleins, 121-134 großes Einmaleins,\n"
    "          141-154 Teilen, 201-234 Klasse 1, 301-332 Klasse 2, 401-446 Klasse 3 und 4\n"
    "  --list  alle Themen mit ihrem Titel auflisten",
    {{0, "beendet mit Esc oder durch Schließen des Fensters"}},
    pc::kScreenSettings | pc::kSpeakerSetting | pc::kPrinterSetting | pc::kRecordSettings};

// Prints every topic code with its title.
int listTopics() {
  // A fixed clock setting replaces the time of day, which the trainer's generator is seeded from.
  pc::Settings settings;
  settings.video = pc::VideoKind::Headless;
  settings.clock = "2000-01-01T00:00:00";
  // Has to outlive the loop's call, since the topic routines run under this session.
  pc::Session session({"trainer", pc::VideoKind::Headless}, settings);
  for (const auto& t : trainer::listTopics()) {
    std::string line = std::to_string(t.code) + "  " + pc::toUtf8(t.title);
    if (!t.prompt.empty()) line += " – " + pc::toUtf8(t.prompt);
    std::puts(line.c_str());
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  // Recognised only as the first argument; anywhere else it is passed on to trainerMain.
  if (argc > 1 && std::strcmp(argv[1], "--list") == 0) return listTopics();
  return pc::runProgram({"trainer", pc::VideoKind::Window, "Rechentrainer"},
                        [&] { return trainer::trainerMain(argc, argv); });
}
