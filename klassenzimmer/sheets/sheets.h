#pragma once
// What the teacher prints from the Klassenzimmer, as A4 PDFs: the worksheets (a page per
// child, in the layout of the trainer's worksheet with the answer column to cut off) and the
// join cards (a card per child with its code and a QR code of the link to join with).
//
// Every function checks what it is given and answers with a German reason when it cannot
// make the document. A file is written whole or not at all: a failure leaves the old file at
// the path as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "lernstand/store.h"

namespace sheets {

// ---- Worksheets ----------------------------------------------------------------------------

inline constexpr int kTasksPerPage = 20;
// The most topics a Förderblatt draws from; further ones are left out, the first are kept.
inline constexpr std::size_t kMostPractiseTopics = 5;

// One child's page.
struct WorksheetPage {
  std::string child;        // the display name (UTF-8)
  std::vector<int> topics;  // the trainer's topic codes, as `trainer CODE` takes them
  // false: 20 fresh tasks of the one topic in topics. true: a "Förderblatt" of 20 tasks drawn
  // from topics (the child's topics to practise again, the most important first), as evenly
  // as they divide and in that order; each task is marked with its topic's code.
  bool practise = false;
};

struct Worksheets {
  std::vector<WorksheetPage> pages;
  std::string day;  // the date on every page: "2026-03-04", printed as 04.03.2026
  // The same seed and pages give the same tasks. The trainer's generators run as if the
  // trainer were started with its clock at seed hundredths of a second after midnight
  // (modulo one day), one page after the other, each page a fresh start of its topic.
  std::uint32_t seed = 0;
};

// The worksheets as a PDF (its bytes in pdf). The tasks are the trainer's own: its topic
// routines and generators fill its task record, and the cut-off column holds the answers the
// trainer checks against. Safe beside a running trainer and from several threads: the
// trainer's task state is saved and restored around the generation, which runs under a lock.
// While it runs, the platform's current host is a headless one of its own with the simulated
// clock; other threads must not use the platform (pc::host) meanwhile.
bool renderWorksheets(const Worksheets& w, std::string& pdf, std::string& error);
// renderWorksheets, then the PDF written whole to path.
bool writeWorksheets(const Worksheets& w, const std::string& path, std::string& error);

// The trainer's topics that the Lernstand's rule marks to be practised again, the weakest
// (lowest first-try share of the recent tasks) first: the topics of a Förderblatt.
std::vector<int> topicsToPractise(const lernstand::Activity& a);

// ---- Join cards ----------------------------------------------------------------------------

struct JoinCard {
  std::string child;      // the display name (UTF-8)
  std::string className;  // the class (UTF-8)
  std::string code;       // the join code as the server shows it: "7Q2M-K9XB"
};

struct JoinCards {
  std::vector<JoinCard> cards;
  std::string address;  // the server's address as a tablet opens it: "http://schule.lan:8080"
};

// The link a card's QR code holds: ADDRESS/?join=CODE (a slash at the end of the address is
// not doubled). The address must be http:// or https:// with a host and no query; the code
// letters, digits and hyphens. False with the reason otherwise.
bool joinLink(const std::string& address, const std::string& code, std::string& link,
              std::string& error);

// The cards as a PDF, eight to an A4 page with lines to cut along.
bool renderJoinCards(const JoinCards& c, std::string& pdf, std::string& error);
// renderJoinCards, then the PDF written whole to path.
bool writeJoinCards(const JoinCards& c, const std::string& path, std::string& error);

}  // namespace sheets
