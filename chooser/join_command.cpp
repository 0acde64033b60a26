/*
 * Links a child of the local record to a class on a server, from the command line and without a
 * screen. joinMain reads the arguments, sets up a headless session, opens the store and leaves the
 * work to joinChild, whose outcome becomes the exit code and the text printed. joinChild checks
 * address, code and existing links before it contacts the server, and writes the link only after
 * the server has accepted and the child is settled. A first sync follows, but its failure does not
 * undo the join.
 */
#include "chooser/join_command.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "chooser/record.h"
#include "klassenzimmer/sync/identity.h"
#include "klassenzimmer/sync/store_record.h"
#include "lernstand/recorder.h"
#include "lernstand/store.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"

namespace chooser {

namespace {

// Returns the code it was given, so that a caller can report and leave in one statement.
int failed(int code, const std::string& utf8) {
  std::fprintf(stderr, "mathe: %s\n", utf8.c_str());
  return code;
}

struct Options {
  std::string url, code, child;
};

// Values are taken as they stand, even when they begin with "--", and a repeated option overwrites
// the earlier one. Without --join the address stays empty, which joinChild then refuses.
bool parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--join") {
      // Two more arguments must follow: for "mathe --join URL" argc is 3, and 1 + 2 >= 3 reports
      // the error before argv is read past its end.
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

JoinOutcome joinChild(lernstand::Store& store, std::string url, const std::string& code,
                      const std::string& wanted) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return {kJoinFailed,
            "die Adresse des Servers beginnt mit http:// oder https://, nicht '" + url + "'."};
  const auto normal = kz::normalizeJoinCode(code);
  if (!normal)
    return {kJoinFailed, "Der Code " + code +
                             " kann nicht stimmen: Er hat 8 Buchstaben und Ziffern, so wie "
                             "7Q2M-K9XB auf der Karte."};
  // The record's one device token is the server's it came from: it goes to no other, and a
  // join elsewhere would take it from the children linked there.
  const auto named = wanted.empty() ? std::nullopt : lernstand::chosenChild(store, wanted);
  bool sameServer = false;
  // A link to another server stops the join unless it belongs to the child named, who may move. If
  // Mia and Ben are both linked to A, Mia cannot join B because of Ben; if she alone is linked,
  // she can.
  for (const lernstand::Child& c : store.children()) {
    const auto link = store.classLink(c.id);
    if (!link) continue;
    if (link->server == url)
      sameServer = true;
    else if (!named || c.id != named->id)
      return {kJoinFailed, "Dieser Lernstand ist schon mit dem Server " + link->server +
                               " verbunden (" + c.name + "), nicht mit " + url + "."};
  }
  // The stored token is sent just when a child is already linked to this very address; otherwise
  // the server gets an empty one.
  const kz::JoinResult j = kz::joinClass(url, *normal, sameServer ? store.syncState().token : "");
  // A code the server turns down gives kJoinRefused, as do too many attempts; no answer (0) and
  // other statuses give kJoinFailed.
  switch (j.status) {
    case 200:
      break;
    case 404:
      return {kJoinRefused, "Den Code " + code +
                                " kennt der Server nicht (oder er ist "
                                "zurückgezogen)."};
    case 429:
      return {kJoinRefused, "Zu viele falsche Codes von hier; bitte später noch einmal."};
    case 0:
      return {kJoinFailed, "Der Server " + url + " antwortet nicht (" + j.error + ")."};
    default:
      return {kJoinFailed, "Der Server " + url + " lehnt ab (" + std::to_string(j.status) + ": " +
                               j.error + ")."};
  }
  // A hit means this code's child was joined from this record before. If another child was named,
  // the join ends here with the record unchanged.
  const auto linked = linkedTo(store, j.child.id);
  if (linked && named && named->id != linked->id)
    return {kJoinFailed, "Der Code " + code + " gehört in diesem Lernstand schon zu " +
                             linked->name + ", nicht zu " + named->name + "."};
  // The existing link goes before the wanted name, so repeating a join without a name does not
  // link a second child to the same one on the server.
  const lernstand::Child child = linked ? *linked : lernstand::chooseChild(store, wanted);
  // Link and token are stored before the sync, so they remain when the transfer fails.
  store.linkChild(child.id, {url, j.child.id, j.child.className, ""}, j.token);
  // What was practised before goes now; what does not, goes with the next run.
  std::mutex lock;
  kz::StoreRecord record(store, lock);
  const kz::SyncResult synced =
      kz::SyncClient(record, {.url = url, .timeout = std::chrono::seconds(5)}).syncNow();
  // The time is noted after a successful sync only; a failed one adds a line to the message.
  if (synced.ok) store.noteSync(lernstand::now());
  std::string said = child.name + " ist mit der Klasse " + j.child.className +
                     " verbunden (auf dem Server: " + j.child.name + ").";
  if (!synced.ok)
    said += "\nDas Übertragen gelingt noch nicht (" + synced.error +
            "); es geht beim nächsten Mal weiter.";
  // 0 even if the sync failed, because the join itself is complete.
  return {0, said};
}

// Arguments are checked first, so a mistake in them ends the run before a session or a store is
// opened.
int joinMain(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse(argc, argv, o, error)) return failed(kJoinFailed, error);
  // No screen: only the clock and the record's place come from the settings.
  pc::Settings quiet;
  quiet.video = pc::VideoKind::Headless;
  // Declared outside the try block because pc::host() is still used after it, when the child's
  // name is looked up.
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
    // --child goes before the child from the settings; if both are empty, joinChild gets no name.
    const std::string wanted = o.child.empty() ? pc::host().settings().child : o.child;
    const JoinOutcome done = joinChild(*store, o.url, o.code, wanted);
    if (done.exit != 0) return failed(done.exit, done.message);
    std::printf("%s\n", done.message.c_str());
    return 0;
  } catch (const lernstand::StoreError& e) {
    // Also catches store errors thrown inside joinChild. problemText is converted because failed()
    // expects UTF-8.
    return failed(kJoinFailed, pc::toUtf8(problemText(e)));
  }
}

}  // namespace chooser
