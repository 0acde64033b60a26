#include "chooser/join_command.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "chooser/record.h"
#include "klassenzimmer/sync/store_record.h"
#include "lernstand/recorder.h"
#include "lernstand/store.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"

namespace chooser {

namespace {

int failed(int code, const std::string& utf8) {
  std::fprintf(stderr, "mathe: %s\n", utf8.c_str());
  return code;
}

struct Options {
  std::string url, code, child;
};

bool parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--join") {
      if (i + 2 >= argc) {
        error = "--join braucht die Adresse des Servers und den Code.";
        return false;
      }
      o.url = argv[++i];
      o.code = argv[++i];
    } else if (a == "--child") {
      if (i + 1 >= argc) {
        error = "--child braucht einen Namen.";
        return false;
      }
      o.child = argv[++i];
    } else {
      error = "unbekanntes Argument '" + a + "' (siehe mathe --help).";
      return false;
    }
  }
  while (!o.url.empty() && o.url.back() == '/') o.url.pop_back();
  if (!o.url.starts_with("http://") && !o.url.starts_with("https://")) {
    error = "die Adresse des Servers beginnt mit http:// oder https://, nicht '" + o.url + "'.";
    return false;
  }
  return true;
}

// The child of this record already linked to that child of the server: after the first join it
// may carry the server's name ("Mia K.") rather than the one typed ("Mia").
std::optional<lernstand::Child> linkedTo(lernstand::Store& store, const std::string& serverChild) {
  for (const lernstand::Child& c : store.children())
    if (const auto link = store.classLink(c.id); link && link->serverChild == serverChild) return c;
  return std::nullopt;
}

}  // namespace

int joinMain(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse(argc, argv, o, error)) return failed(kJoinFailed, error);
  // No screen: only the clock and the record's place come from the settings.
  pc::Settings quiet;
  quiet.video = pc::VideoKind::Headless;
  std::unique_ptr<pc::Session> session;
  try {
    quiet.clock = pc::Settings::fromEnvironment().clock;
    session =
        std::make_unique<pc::Session>(pc::ProgramInfo{"mathe", pc::VideoKind::Headless}, quiet);
  } catch (const pc::SettingsError& e) {
    return failed(kJoinFailed, e.message);
  }
  try {
    auto store = lernstand::openStore(lernstand::OpenMode::Create);
    const std::string wanted = o.child.empty() ? pc::host().settings().child : o.child;
    const kz::JoinResult j = kz::joinClass(o.url, o.code, store->syncState().token);
    switch (j.status) {
      case 200:
        break;
      case 404:
        return failed(kJoinRefused, "Den Code " + o.code +
                                        " kennt der Server nicht (oder er ist "
                                        "zurückgezogen).");
      case 429:
        return failed(kJoinRefused, "Zu viele falsche Codes von hier; bitte später noch einmal.");
      case 0:
        return failed(kJoinFailed, "Der Server " + o.url + " antwortet nicht (" + j.error + ").");
      default:
        return failed(kJoinFailed, "Der Server " + o.url + " lehnt ab (" +
                                       std::to_string(j.status) + ": " + j.error + ").");
    }
    const auto linked = linkedTo(*store, j.child.id);
    const auto named = wanted.empty() ? std::nullopt : lernstand::chosenChild(*store, wanted);
    if (linked && named && named->id != linked->id)
      return failed(kJoinFailed, "Der Code " + o.code + " gehört in diesem Lernstand schon zu " +
                                     linked->name + ", nicht zu " + named->name + ".");
    const lernstand::Child child = linked ? *linked : lernstand::chooseChild(*store, wanted);
    store->linkChild(child.id, {o.url, j.child.id, j.child.className, ""}, j.token);
    // What was practised before goes now; what does not, goes with the next run.
    std::mutex lock;
    kz::StoreRecord record(*store, lock);
    const kz::SyncResult synced =
        kz::SyncClient(record, {.url = o.url, .timeout = std::chrono::seconds(5)}).syncNow();
    if (synced.ok) store->noteSync(lernstand::now());
    std::printf("%s ist mit der Klasse %s verbunden (auf dem Server: %s).\n", child.name.c_str(),
                j.child.className.c_str(), j.child.name.c_str());
    if (!synced.ok)
      std::printf("Das Übertragen gelingt noch nicht (%s); es geht beim nächsten Mal weiter.\n",
                  synced.error.c_str());
    return 0;
  } catch (const lernstand::StoreError& e) {
    return failed(kJoinFailed, pc::toUtf8(problemText(e)));
  }
}

}  // namespace chooser
