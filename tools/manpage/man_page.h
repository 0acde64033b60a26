#pragma once
// A program's man page (section 1, roff) made from its --help text, so that both say the same.
#include <stdexcept>
#include <string>
#include <string_view>

namespace manpage {

struct HelpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The help text as --help prints it: "Aufruf: USAGE", then paragraphs of what the program does,
// then blocks headed "Heading:" with items "  TERM  what it means" (continued on lines indented
// further), and last "Weitere Hilfe: GUIDE". The usage becomes the synopsis, the first sentence
// the whatis line, the paragraphs the description, each block a section, and the page names
// guide instead of the one in the help. suite is the footer, e.g. "wobbel 1.0.0", date the
// day of its version. Throws HelpError when the text lacks the usage, the description or the
// guide, or has an item whose term and text it cannot part.
std::string fromHelp(std::string_view name, std::string_view suite, std::string_view date,
                     std::string_view help, std::string_view guide);

}  // namespace manpage
