/*
 * Turns the text of a program's --help into a roff man page. fromHelp cuts the text into blocks at
 * blank lines, checks that the first holds the usage and the last the guide, and sorts those
 * between into description paragraphs and, from the first headed block on, sections. Each piece is
 * joined to one line, trimmed and escaped before it goes into the page. A text that breaks this
 * layout ends in a HelpError instead of a partial page. No state is kept between calls.
 */
#include "tools/manpage/man_page.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

namespace manpage {

namespace {

constexpr std::string_view kUsage = "Aufruf: ";
constexpr std::string_view kGuide = "Weitere Hilfe: ";

using Block = std::vector<std::string>;

// No returned block is empty and no line in one is blank, which indent, isSection and
// firstSentence rely on. Several blank lines in a row part blocks just like one: "a", two blank
// lines and "b" give two blocks.
std::vector<Block> blocks(std::string_view text) {
  std::vector<Block> out(1);
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(' ') == std::string::npos) {
      if (!out.back().empty()) out.emplace_back();
    } else {
      out.back().push_back(line);
    }
  }
  // Trailing blank lines, or an empty text, leave an empty block at the end; kept, it would be
  // taken for the guide.
  if (out.back().empty()) out.pop_back();
  return out;
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Needs a line with something other than blanks, else the result is npos.
std::size_t indent(const std::string& line) { return line.find_first_not_of(' '); }

// Text for roff: backslashes and minus signs escaped, no control character at a line's start.
std::string roff(std::string_view text) {
  std::string out;
  // roff reads a line that starts with a dot or an apostrophe as a request; \& has no width and
  // stops that. Testing the first character is enough because callers pass single lines.
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// Upper case for section headings; ä, ö and ü are two bytes in UTF-8.
std::string upper(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\xC3' && i + 1 < text.size() &&
        (text[i + 1] == '\xA4' || text[i + 1] == '\xB6' || text[i + 1] == '\xBC')) {
      out += c;
      // In UTF-8 the capital's second byte lies 0x20 lower: ä is C3 A4, Ä is C3 84. Other
      // characters beyond ASCII, such as ß, pass unchanged.
      out += static_cast<char>(text[++i] - 0x20);
    } else {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return out;
}

// The lines as one, for roff to fill.
std::string joined(const Block& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += ' ';
    out += trimmed(line);
  }
  return out;
}

// Up to the first full stop before a blank that does not end an abbreviation.
std::string firstSentence(const std::string& text) {
  // Compared with the single word before the stop, case included, so "z. B. " needs both "z" and
  // "B" here.
  static constexpr std::array<std::string_view, 10> kAbbreviations = {
      "Dr", "z", "B", "d", "h", "u", "bzw", "ca", "Nr", "usw"};
  for (std::size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 1)) {
    // For the first word there is no blank before it: start is npos, start + 1 wraps to 0 and the
    // length becomes at. "Dr. Wobbel" thus gives at = 2 and the word "Dr", and the search goes on.
    const std::size_t start = text.rfind(' ', at);
    const std::string word =
        text.substr(start == std::string::npos ? 0 : start + 1, at - (start + 1));
    if (std::find(kAbbreviations.begin(), kAbbreviations.end(), word) == kAbbreviations.end())
      return text.substr(0, at);
  }
  return text.back() == '.' ? text.substr(0, text.size() - 1) : text;
}

// A single line ending in a colon stays a paragraph, so writeItems can count on block[1].
bool isSection(const Block& block) {
  return block.size() > 1 && block[0].back() == ':' && indent(block[0]) == 0 &&
         std::all_of(block.begin() + 1, block.end(), [](const auto& l) { return indent(l) > 0; });
}

// "  TERM  what it means", continued on lines indented further than the terms. Two blanks
// part the term from its text: with one, the text would become part of the term.
void writeItems(std::ostringstream& out, const Block& block) {
  const std::size_t termIndent = indent(block[1]);
  for (std::size_t i = 1; i < block.size();) {
    const std::string item = block[i].substr(termIndent);
    const std::size_t gap = item.find("  ");
    Block text = {gap == std::string::npos ? std::string() : item.substr(gap)};
    // This loop moves i to the next item, which is why the outer loop has no step of its own.
    for (++i; i < block.size() && indent(block[i]) > termIndent; ++i) text.push_back(block[i]);
    const std::string meaning = joined(text);
    // A term alone on its line is refused even when indented text follows, since the gap is sought
    // only in the item's first line.
    if (gap == std::string::npos || meaning.empty())
      throw HelpError("an item without two blanks between term and text: \"" + trimmed(item) +
                      "\"");
    out << ".TP\n\\fB" << roff(item.substr(0, gap)) << "\\fR\n" << roff(meaning) << "\n";
  }
}

}  // namespace

std::string fromHelp(std::string_view name, std::string_view suite, std::string_view date,
                     std::string_view help, std::string_view guide) {
  const std::vector<Block> parts = blocks(help);
  if (parts.empty() || parts[0].size() != 1 || !parts[0][0].starts_with(kUsage))
    throw HelpError("the help does not begin with \"" + std::string(kUsage) + "\"");
  if (parts.size() < 2 || parts.back().size() != 1 || !parts.back()[0].starts_with(kGuide))
    throw HelpError("the help does not end with \"" + std::string(kGuide) + "\"");
  const std::string usage = parts[0][0].substr(kUsage.size());
  std::vector<Block> description;
  std::size_t next = 1;
  // Stops before the last block, which is the guide, and leaves next at the first section for the
  // loop further down.
  for (; next + 1 < parts.size() && !isSection(parts[next]); ++next)
    description.push_back(parts[next]);
  if (description.empty()) throw HelpError("the help says nothing about what the program does");

  std::ostringstream out;
  out << ".\\\" Made from \"" << name << " --help\" when the suite was built.\n"
      << ".TH " << upper(name) << " 1 \"" << date << "\" \"" << suite << "\" \"Dr. Wobbel\"\n"
      << ".nh\n.ad l\n"
      << ".SH BEZEICHNUNG\n"
      << roff(name) << " \\- " << roff(firstSentence(joined(description[0]))) << "\n"
      << ".SH ÜBERSICHT\n";
  // The command name goes in bold, the arguments on a line of their own; a usage without arguments
  // leaves space at npos, and substr then takes all of it.
  const std::size_t space = usage.find(' ');
  out << ".B " << roff(usage.substr(0, space)) << "\n";
  if (space != std::string::npos) out << roff(trimmed(usage.substr(space))) << "\n";
  out << ".SH BESCHREIBUNG\n";
  for (std::size_t i = 0; i < description.size(); ++i)
    out << (i ? ".PP\n" : "") << roff(joined(description[i])) << "\n";
  for (; next + 1 < parts.size(); ++next) {
    const Block& block = parts[next];
    if (!isSection(block)) throw HelpError("a paragraph after the sections: \"" + block[0] + "\"");
    out << ".SH \"" << roff(upper(block[0].substr(0, block[0].size() - 1))) << "\"\n";
    writeItems(out, block);
  }
  out << ".SH \"SIEHE AUCH\"\n" << roff(kGuide) << roff(guide) << "\n";
  return out.str();
}

}  // namespace manpage
