// A help text as --help prints it becomes a man page with the same text.
#include "tools/manpage/man_page.h"

#include <gtest/gtest.h>

namespace {

const std::string kHelp =
    "Aufruf: zaehler [VON] BIS\n"
    "\n"
    "Dr. Wobbel Zähler: zählt z. B. von VON bis BIS. Esc beendet.\n"
    "Der zweite Satz.\n"
    "\n"
    "Noch ein Absatz.\n"
    "\n"
    "Argumente:\n"
    "  VON     wo es beginnt,\n"
    "          sonst bei 1\n"
    "  --fein  in halben Schritten\n"
    "\n"
    "Rückgabewerte:\n"
    "  0  beendet mit Esc\n"
    "  1  BIS ist kleiner als VON\n"
    "\n"
    "Weitere Hilfe: docs/guide.md\n";

std::string page(const std::string& help = kHelp) {
  return manpage::fromHelp("zaehler", "wobbel 1.2.3", "2026-12-24", help, "%GUIDE%");
}

TEST(ManPage, HasTheSectionsOfTheHelp) {
  const std::string p = page();
  for (const char* part :
       {".TH ZAEHLER 1 \"2026-12-24\" \"wobbel 1.2.3\" \"Dr. Wobbel\"\n",
        // The whatis line: the first sentence, not cut at an abbreviation.
        ".SH BEZEICHNUNG\nzaehler \\- Dr. Wobbel Zähler: zählt z. B. von VON bis BIS\n",
        ".SH ÜBERSICHT\n.B zaehler\n[VON] BIS\n",
        ".SH BESCHREIBUNG\nDr. Wobbel Zähler: zählt z. B. von VON bis BIS. Esc beendet. Der "
        "zweite Satz.\n.PP\nNoch ein Absatz.\n",
        // An item continued on the next line is one paragraph.
        ".SH \"ARGUMENTE\"\n.TP\n\\fBVON\\fR\nwo es beginnt, sonst bei 1\n.TP\n\\fB\\-\\-fein\\fR\n"
        "in halben Schritten\n",
        ".SH \"RÜCKGABEWERTE\"\n.TP\n\\fB0\\fR\nbeendet mit Esc\n.TP\n\\fB1\\fR\n",
        // The page names the guide it is given, not the one in the help.
        ".SH \"SIEHE AUCH\"\nWeitere Hilfe: %GUIDE%\n"})
    EXPECT_NE(p.find(part), std::string::npos) << part << "\nin:\n" << p;
  EXPECT_EQ(p.find("docs/guide.md"), std::string::npos);
}

TEST(ManPage, EscapesWhatRoffWouldRead) {
  struct Case {
    std::string text, roff;
  };
  for (const Case& c : std::vector<Case>{{"a\\b", "a\\eb"},
                                         {"1-2 --x", "1\\-2 \\-\\-x"},
                                         {".beginnt mit Punkt", "\\&.beginnt mit Punkt"},
                                         {"'Hochkomma", "\\&'Hochkomma"}}) {
    std::string help = kHelp;
    help.replace(help.find("Noch ein Absatz."), 16, c.text);
    EXPECT_NE(page(help).find("\n.PP\n" + c.roff + "\n"), std::string::npos) << c.text;
  }
}

TEST(ManPage, RefusesAHelpItCannotRead) {
  struct Case {
    std::string from, to;
  };
  for (const Case& c :
       std::vector<Case>{{"Aufruf: ", "Usage: "},
                         {"Weitere Hilfe: ", "Mehr: "},
                         {"\n\nRückgabewerte:", "\n\nLoser Absatz.\n\nRückgabewerte:"},
                         // One blank would make the text part of the term.
                         {"  --fein  in", "  --fein in"},
                         // A term with no text, on its line or the next.
                         {"  --fein  in halben Schritten", "  --fein"}}) {
    std::string help = kHelp;
    help.replace(help.find(c.from), c.from.size(), c.to);
    EXPECT_THROW(page(help), manpage::HelpError) << c.from;
  }
  EXPECT_THROW(page("Aufruf: x\n\nWeitere Hilfe: y\n"), manpage::HelpError);
}

}  // namespace
