/*
 * Turns a command line into one action on the school's database and an exit code. runCommand
 * parses the words and options; dispatch checks the call, opens the School and carries out the
 * command. BadCall, AdminError and DbError thrown along the way become the exit codes 2, 1 and 3.
 * Results go to standard output, while errors, prompts and hints go to standard error, so that
 * scripts can read the results alone. serve stays in the server's loop until that is stopped, and
 * classReport builds its text from lernstand's reports.
 */
#include "klassenzimmer/server/cli.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include "chooser/catalogue.h"
#include "klassenzimmer/server/announce.h"
#include "klassenzimmer/server/server.h"
#include "klassenzimmer/sheets/sheets.h"
#include "klassenzimmer/sync/identity.h"
#include "lernstand/report.h"
#include "platform/runtime/settings.h"

namespace kz {

namespace {

// Thrown for wrong arguments. The German text in what is printed by runCommand, which then returns
// kBadCall.
struct BadCall {
  std::string what;
};

// Options keep their text as given, and an empty string means that the option was not given.
// childOption is a mere flag: the names that follow --child land in words.
struct Args {
  std::vector<std::string> words;  // everything that is not an option
  std::string data, db, port, tlsCert, tlsKey, teacher, className, site, group, address;
  bool allowRemote = false, csv = false, yes = false, childOption = false;
};

Args parse(const std::vector<std::string>& in) {
  Args a;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::string& w = in[i];
    // Takes the word after the option and moves i past it, so that the loop does not read it
    // again. The word is taken as it stands, even if it begins with two dashes.
    auto value = [&](std::string& into) {
      if (i + 1 >= in.size()) throw BadCall{w + " braucht einen Wert."};
      into = in[++i];
    };
    if (w == "--data")
      value(a.data);
    else if (w == "--db")
      value(a.db);
    else if (w == "--port")
      value(a.port);
    else if (w == "--tls-cert")
      value(a.tlsCert);
    else if (w == "--tls-key")
      value(a.tlsKey);
    else if (w == "--teacher")
      value(a.teacher);
    else if (w == "--class")
      value(a.className);
    else if (w == "--site")
      value(a.site);
    else if (w == "--group")
      value(a.group);
    else if (w == "--address")
      value(a.address);
    else if (w == "--allow-remote")
      a.allowRemote = true;
    else if (w == "--csv")
      a.csv = true;
    else if (w == "--yes")
      a.yes = true;
    else if (w == "--child")
      a.childOption = true;
    else if (w.starts_with("--"))
      throw BadCall{"unbekannte Option " + w + " (siehe klassenzimmer --help)."};
    else
      a.words.push_back(w);
  }
  if (!a.data.empty() && !a.db.empty()) throw BadCall{"--data und --db gehen nur einzeln."};
  // True when just one of the two is given.
  if (a.tlsCert.empty() != a.tlsKey.empty())
    throw BadCall{"--tls-cert und --tls-key gehören zusammen."};
  return a;
}

// n counts the command words too: "class add 3a" is three. Options and their values are not in
// words and do not count.
void expectWords(const Args& a, std::size_t n, const char* usage) {
  if (a.words.size() != n) throw BadCall{std::string("Aufruf: klassenzimmer ") + usage};
}

std::string databaseOf(const Args& a) {
  if (!a.db.empty()) {
    if (!isPostgresUrl(a.db)) throw BadCall{"--db braucht eine Adresse postgresql://..."};
    return a.db;
  }
  const std::string dir = a.data.empty() ? pc::dataFolder() : a.data;
  std::error_code ec;
  // A folder that cannot be made is not reported here; opening the database file in it then fails
  // with a DbError, which has the message.
  std::filesystem::create_directories(dir, ec);
  return dir + "/klassenzimmer.sqlite";
}

}  // namespace

std::string localTime(std::int64_t seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // localtime_r fills the caller's own tm, where localtime would use one shared by all threads.
  localtime_r(&t, &tm);
  char text[64];
  // strftime returns the length it wrote, or 0 when the text does not fit into the 64 bytes, which
  // gives an empty string.
  return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

std::string today() { return localTime(std::time(nullptr), "%Y-%m-%d"); }

namespace {

// A CSV line with its first two fields swapped; the first is never quoted (a day, "Datum").
std::string swapFirstFields(const std::string& line) {
  // For example 2026-03-04;"Ann;B";7 becomes "Ann;B";2026-03-04;7. Here first is 10, and end comes
  // to stand on the semicolon after the closing quote. A line without a semicolon comes back
  // unchanged.
  const auto first = line.find(';');
  if (first == std::string::npos) return line;
  std::size_t end = first + 1;
  if (end < line.size() && line[end] == '"') {
    // Inside quotes a semicolon belongs to the field, and a doubled quote mark stands for one of
    // the text. Only a quote mark that is not doubled closes the field.
    for (++end; end < line.size(); ++end) {
      if (line[end] != '"') continue;
      if (end + 1 < line.size() && line[end + 1] == '"') {
        ++end;
        continue;
      }
      ++end;
      break;
    }
  } else {
    end = line.find(';', end);
    // With just two fields the second runs to the end of the line, and nothing follows the swapped
    // pair.
    if (end == std::string::npos) end = line.size();
  }
  return line.substr(first + 1, end - first - 1) + ";" + line.substr(0, first) + line.substr(end);
}

// The lines of a CSV without their CR LF. The report's fields hold no line breaks.
std::vector<std::string> csvLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Steps over the CR LF. When the text ends with one, at is now its size and the loop ends
    // without adding an empty last line.
    at = end + 2;
  }
  return lines;
}

// The password: one line from standard input.
std::string readPassword() {
  std::string line;
  std::getline(std::cin, line);
  // getline removes only the LF; a CR from input with Windows line ends would otherwise become
  // part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// When the input has ended, the line is empty, which counts as a no for a word that is not empty.
bool confirmed(const std::string& word) {
  std::fprintf(stderr, "Zum Bestätigen „%s“ eingeben: ", word.c_str());
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line == word;
}

std::string defaultSite() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable link the result is empty, and serve goes on with a hint that there is no
  // site.
  if (ec) return {};
  // Installed: bin/klassenzimmer beside share/wobbel/web. Built:
  // build/NAME/klassenzimmer/server/klassenzimmer beside build/web/site, which scripts/web makes.
  const auto dir = exe.parent_path();
  // Three parents up from build/NAME/klassenzimmer/server is build. The first folder that holds an
  // index.html wins.
  for (const auto& site : {dir.parent_path() / "share/wobbel/web",
                           dir.parent_path().parent_path().parent_path() / "web/site"})
    if (std::filesystem::is_regular_file(site / "index.html", ec)) return site.string();
  return {};
}

int serve(const Args& a, School& school) {
  ServeOptions o;
  o.allowRemote = a.allowRemote;
  o.tlsCert = a.tlsCert;
  o.tlsKey = a.tlsKey;
  o.address = a.address;
  if (!o.address.empty()) {
    std::string link, why;
    // Only tests whether the address can be made into a link; the code "0" is a filler and the
    // link is not used.
    if (!sheets::joinLink(o.address, "0", link, why)) throw BadCall{"--address: " + why};
  }
  o.site = a.site.empty() ? defaultSite() : a.site;
  if (!a.site.empty() && !std::filesystem::is_directory(a.site))
    throw BadCall{"--site: " + a.site + " ist kein Ordner."};
  if (!a.port.empty()) {
    char* end = nullptr;
    const long p = std::strtol(a.port.c_str(), &end, 10);
    // strtol leaves end on the first character it could not read, so 80x is refused for its x. A
    // number too large for a long comes back as the largest long and fails the range check, which
    // stands before the cast to int.
    if (*end || p < 0 || p > 65535 || a.port.empty())
      throw BadCall{"--port braucht eine Zahl von 0 bis 65535, nicht „" + a.port + "“."};
    o.port = static_cast<int>(p);
  }
  // SIGINT and SIGTERM end the server in order, from a thread of their own.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  // A new thread inherits this mask, so the signals must be blocked before the server, Avahi and
  // the stopper start any. A thread that left them unblocked could receive one, and its default
  // action would end the process at once.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  SyncServer server(school, o);
  std::string error;
  if (!server.bind(error)) {
    std::fprintf(stderr, "klassenzimmer: %s\n", error.c_str());
    return kNoDatabase;
  }
  // Made after bind, from the port the server reports. It is declared after server and so
  // destroyed first: the announcement ends while the server object still exists.
  Announcement announcement(server.port(), !o.tlsCert.empty());
  if (!announcement.note().empty()) std::fprintf(stderr, "%s\n", announcement.note().c_str());
  if (o.site.empty())
    std::fprintf(stderr,
                 "Hinweis: ohne die Webausgabe (--site ORDNER); nur die Synchronisation.\n");
  std::printf("Klassenzimmer läuft auf Port %d.\n", server.port());
  // Output to a pipe or a file is buffered, so without the flush a script waiting for this line
  // might not see it while the server runs.
  std::fflush(stdout);
  std::thread stopper([&] {
    int sig = 0;
    // sigwait returns the blocked signal as an ordinary call, not in a signal handler, so stop()
    // is not bound by the limits on what a handler may call.
    sigwait(&stopping, &sig);
    server.stop();
  });
  server.run();
  // A stop from elsewhere (none today) leaves the waiting thread to the signal.
  pthread_kill(stopper.native_handle(), SIGTERM);
  // The thread holds references to server and stopping, so it must have ended before serve returns
  // and destroys them.
  stopper.join();
  return kDone;
}

// "3 Tage 2 Std. 5 Min." for a clock that is seconds off.
std::string duration(std::int64_t seconds) {
  // Rounds to the nearest minute: 90061 seconds are 1501 minutes, written "1 Tag 1 Std. 1 Min.".
  // Parts that are zero are left out, so less than 30 seconds gives an empty text. The sign is the
  // caller's matter; deviceList passes the amount alone.
  const std::int64_t minutes = (seconds + 30) / 60;
  std::string out;
  auto part = [&](std::int64_t n, const char* unit) {
    if (!n) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
    out += unit;
  };
  part(minutes / 1440, minutes / 1440 == 1 ? " Tag" : " Tage");
  part(minutes / 60 % 24, " Std.");
  part(minutes % 60, " Min.");
  return out;
}

// One line per device: its children, its last sync, and its clock when it is off by more
// than two minutes.
std::string deviceList(School& school) {
  std::string out;
  for (const DeviceInfo& d : school.devices()) {
    std::string line = "Gerät " + std::to_string(d.id) + ": ";
    for (std::size_t i = 0; i < d.names.size(); ++i) line += (i ? ", " : "") + d.names[i];
    if (d.names.empty()) line += "kein Kind mehr";
    if (!d.seen) {
      line += "; noch nie synchronisiert";
    } else {
      line += "; zuletzt " + localTime(*d.seen, "%d.%m.%Y %H:%M");
    }
    if (d.clockOffset &&
        (*d.clockOffset > kClockWrongAfter || *d.clockOffset < -kClockWrongAfter)) {
      // A positive offset is a clock that runs ahead ("vor"), a negative one a clock that is
      // behind ("nach").
      line += "; die Uhr geht " + duration(*d.clockOffset > 0 ? *d.clockOffset : -*d.clockOffset);
      line += *d.clockOffset > 0 ? " vor" : " nach";
    }
    out += line + "\n";
  }
  return out;
}

// Writes by length and without a format, so a percent sign in a name comes out as it is.
void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// One line per plan: its number, for whom, the days and the topics.
std::string planList(School& school, const std::string& className) {
  std::string out;
  for (const Plan& p : school.plans(className)) {
    std::string whom = "Klasse";
    if (!p.group.empty()) whom = "Gruppe " + p.group;
    // The later line wins: a child's name replaces the group, and the group replaces the class.
    if (!p.child.empty()) whom = "Kind " + p.child;
    std::string topics;
    for (int t : p.topics) {
      if (!topics.empty()) topics += ',';
      topics += std::to_string(t);
    }
    out +=
        std::to_string(p.id) + ": " + whom + ", " + p.from + " bis " + p.to + ": " + topics + "\n";
  }
  return out;
}

// One line per group with its children.
std::string groupList(School& school, const std::string& className) {
  std::string out;
  for (const std::string& g : school.groups(className)) {
    std::string line = g + ":";
    for (const std::string& name : school.groupMembers(className, g)) line += " " + name + ",";
    // Each name was added with a comma behind it, and the last one goes. A group without children
    // keeps its colon.
    if (line.back() == ',') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// Checks the call, reads the plan's arguments, opens the database and then runs the one branch
// that fits. Each branch returns, and what is left at the end is purge. A new command therefore
// needs its entry in known and also its own branch further down, or it would run into the question
// of purge.
int dispatch(const Args& a) {
  if (a.words.empty()) throw BadCall{"Was soll getan werden? (siehe klassenzimmer --help)"};
  const std::string& cmd = a.words[0];
  const std::string sub = a.words.size() > 1 ? a.words[1] : "";
  // Checked before the database opens, so that a wrong call changes nothing.
  const bool known =
      cmd == "serve" || cmd == "report" || cmd == "export" || cmd == "purge" || cmd == "devices" ||
      (cmd == "class" && sub == "add") || (cmd == "teacher" && sub == "add") ||
      (cmd == "group" &&
       (sub == "add" || sub == "remove" || sub == "list" || sub == "join" || sub == "leave")) ||
      (cmd == "plan" && (sub == "add" || sub == "remove" || sub == "list")) ||
      (cmd == "child" && (sub == "add" || sub == "remove" || sub == "revoke"));
  if (!known)
    throw BadCall{"unbekannter Befehl „" + cmd + (sub.empty() ? "" : " " + sub) +
                  "“ (siehe klassenzimmer --help)."};
  if (cmd == "serve") expectWords(a, 1, "serve [--port N] [--data ORDNER | --db URL]");
  if (cmd == "report") {
    expectWords(a, 1, "report --class KLASSE [--csv]");
    if (a.className.empty()) throw BadCall{"report braucht --class KLASSE."};
  }
  // --child takes no value here, so KLASSE and NAME are words 1 and 2, and with the command itself
  // there are three.
  if (cmd == "export" && (!a.childOption || a.words.size() != 3))
    throw BadCall{"Aufruf: klassenzimmer export --child KLASSE NAME"};
  if (cmd == "purge") expectWords(a, 1, "purge");
  if (cmd == "devices") expectWords(a, 1, "devices");
  if (cmd == "class") expectWords(a, 3, "class add NAME [--teacher NAME]");
  if (cmd == "teacher") expectWords(a, 3, "teacher add NAME (Passwort auf der Standardeingabe)");
  // The joined string is a temporary that lives until the call has returned, so its c_str() may be
  // passed on.
  if (cmd == "child") expectWords(a, 4, ("child " + sub + " KLASSE NAME").c_str());
  if (cmd == "group" && sub == "list") expectWords(a, 3, "group list KLASSE");
  if (cmd == "group" && (sub == "add" || sub == "remove"))
    expectWords(a, 4, ("group " + sub + " KLASSE GRUPPE").c_str());
  if (cmd == "group" && (sub == "join" || sub == "leave"))
    expectWords(a, 5, ("group " + sub + " KLASSE GRUPPE NAME").c_str());
  if (cmd == "plan" && sub == "list") expectWords(a, 3, "plan list KLASSE");
  if (cmd == "plan" && sub == "remove") expectWords(a, 4, "plan remove KLASSE NUMMER");
  if (cmd == "plan" && sub == "add") {
    // With --child the child's name is one word more.
    expectWords(a, a.childOption ? 7 : 6,
                "plan add KLASSE [--group GRUPPE | --child NAME] VON BIS THEMEN");
    if (a.childOption && !a.group.empty())
      throw BadCall{"Ein Plan gilt für die Klasse, eine Gruppe oder ein Kind."};
  }
  Plan plan;
  std::int64_t planNumber = 0;
  if (cmd == "plan" && sub == "add") {
    // Index of the word VON. In "plan add 3a --child Ann 2026-03-02 2026-03-06 111" the name is
    // word 3, the days are 4 and 5 and the topics 6. Without --child each of these moves down by
    // one.
    const std::size_t days = a.childOption ? 4 : 3;
    plan.group = a.group;
    if (a.childOption) plan.child = a.words[3];
    plan.from = a.words[days];
    plan.to = a.words[days + 1];
    const auto topics = parseTopicCodes(a.words[days + 2]);
    if (!topics)
      throw BadCall{"Themen als Nummern mit Kommas, etwa 111,112 (trainer --list), nicht „" +
                    a.words[days + 2] + "“."};
    plan.topics = *topics;
  }
  if (cmd == "plan" && sub == "remove") {
    const std::string& n = a.words[3];
    // Digits only, so no sign gets through, and at most 18 of them, which fit into 64 bits, so
    // stoll below cannot overflow.
    if (n.empty() || n.size() > 18 ||
        !std::all_of(n.begin(), n.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      throw BadCall{"plan remove braucht die Nummer des Plans (plan list), nicht „" + n + "“."};
    planNumber = std::stoll(n);
  }

  // Declared outside the try so that the School outlives it. A DbError from a later call is caught
  // in runCommand, with the same message and exit code.
  std::unique_ptr<School> opened;
  try {
    opened = std::make_unique<School>(databaseOf(a));
  } catch (const DbError& e) {
    std::fprintf(stderr, "klassenzimmer: %s\n", e.what());
    return kNoDatabase;
  }
  School& school = *opened;
  if (cmd == "serve") return serve(a, school);
  if (cmd == "class") {
    school.addClass(a.words[2], a.teacher);
    return kDone;
  }
  if (cmd == "teacher") {
    // The password comes from standard input because arguments can be seen in the process list and
    // the shell's history.
    school.addTeacher(a.words[2], readPassword());
    return kDone;
  }
  if (cmd == "child" && sub == "add") {
    print(school.addChild(a.words[2], a.words[3]) + "\n");
    return kDone;
  }
  if (cmd == "child" && sub == "revoke") {
    print(school.revokeCode(a.words[2], a.words[3]) + "\n");
    return kDone;
  }
  if (cmd == "child") {                    // remove
    school.child(a.words[2], a.words[3]);  // says so when there is none
    // The child was looked up first, so nobody is asked to confirm a name that does not exist.
    // --yes skips the question for scripts.
    if (!a.yes && !confirmed(a.words[3])) {
      std::fprintf(stderr, "klassenzimmer: nicht bestätigt, nichts gelöscht.\n");
      return kRefused;
    }
    school.removeChild(a.words[2], a.words[3]);
    return kDone;
  }
  if (cmd == "group") {
    // Exactly one of these five conditions holds, since sub was checked against the same words
    // above.
    if (sub == "add") school.addGroup(a.words[2], a.words[3]);
    if (sub == "remove") school.removeGroup(a.words[2], a.words[3]);
    if (sub == "join") school.addToGroup(a.words[2], a.words[3], a.words[4]);
    if (sub == "leave") school.removeFromGroup(a.words[2], a.words[3], a.words[4]);
    if (sub == "list") print(groupList(school, a.words[2]));
    return kDone;
  }
  if (cmd == "plan") {
    // Prints the new plan's number, the one that plan list shows and plan remove takes.
    if (sub == "add") print(std::to_string(school.addPlan(a.words[2], plan)) + "\n");
    if (sub == "remove") school.removePlan(a.words[2], planNumber);
    if (sub == "list") print(planList(school, a.words[2]));
    return kDone;
  }
  if (cmd == "devices") {
    print(deviceList(school));
    return kDone;
  }
  if (cmd == "report") {
    print(classReport(school, a.className, a.csv, today()));
    return kDone;
  }
  if (cmd == "export") {
    const ChildInfo child = school.child(a.words[1], a.words[2]);
    json events = json::array();
    for (const StoredEvent& e : school.events(child.uuid)) {
      // A copy of the stored event, to which the three values are added beside its own keys. The
      // epoch goes out under the name "record".
      json one = e.event;
      one["record"] = e.epoch;
      one["seq"] = e.seq;
      one["received"] = e.received;
      events.push_back(std::move(one));
    }
    const json out = {
        {"child", {{"id", child.uuid}, {"name", child.name}, {"class", child.className}}},
        {"events", events}};
    print(out.dump(1) + "\n");
    return kDone;
  }
  // purge
  if (!confirmed("LÖSCHEN")) {
    std::fprintf(stderr, "klassenzimmer: nicht bestätigt, nichts gelöscht.\n");
    return kRefused;
  }
  // Reached only after the word was typed; unlike child remove, purge does not look at --yes.
  const int gone = school.purge();
  std::printf("%d Kinder gelöscht.\n", gone);
  return kDone;
}

}  // namespace

std::string classReport(School& school, const std::string& className, bool csv,
                        const std::string& day) {
  const auto titles = chooser::reportTitles(chooser::menuGroups());
  std::string out;
  if (csv) {
    // The header once, from a report without rows; its byte-order mark stays in front.
    std::string header =
        lernstand::reportCsv(lernstand::makeReport(titles, "", lernstand::Summary{}, day, ""));
    header = header.substr(0, header.find("\r\n"));
    // What stands before "Datum", the byte-order mark, is kept out of the swap. Otherwise it would
    // move with the date's heading into the second column and no longer begin the file.
    const std::size_t mark = header.find("Datum");
    out = header.substr(0, mark) + swapFirstFields(header.substr(mark)) + "\r\n";
  }
  for (const ChildInfo& child : school.children(className)) {
    const lernstand::Report r =
        lernstand::makeReport(titles, child.name, school.activity(child.uuid), day, "");
    if (!csv) {
      // An empty line between two children's tables, but none before the first.
      if (!out.empty()) out += '\n';
      out += lernstand::reportText(r);
      continue;
    }
    const std::vector<std::string> lines = csvLines(lernstand::reportCsv(r));
    // Begins at 1 because each child's CSV starts with the same header, which is already in out. A
    // child whose CSV has no further lines adds nothing.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      out += swapFirstFields(lines[i]);
      out += "\r\n";
    }
  }
  return out;
}

// The one place where exceptions turn into exit codes. Those of other types pass through to the
// caller.
int runCommand(const std::vector<std::string>& args) {
  try {
    return dispatch(parse(args));
  } catch (const BadCall& e) {
    std::fprintf(stderr, "klassenzimmer: %s\n", e.what.c_str());
    return kBadCall;
  } catch (const AdminError& e) {
    std::fprintf(stderr, "klassenzimmer: %s\n", e.what());
    return kRefused;
  } catch (const DbError& e) {
    std::fprintf(stderr, "klassenzimmer: %s\n", e.what());
    return kNoDatabase;
  }
}

}  // namespace kz
