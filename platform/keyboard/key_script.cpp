/*
 * Turns the text of a key script into a list of items in one pass from left to right. Each round
 * takes a doubled brace, a braced command or key name, or one UTF-8 character, and moves the index
 * past it. Nothing is carried out here, and the first unreadable piece throws, so no partial list
 * is returned.
 */
#include "platform/keyboard/key_script.h"

#include "platform/cp437/cp437.h"

namespace pc {

namespace {
// "click COL ROW": a mouse click on a cell of the text page.
ScriptItem parseClick(const std::string& name) {
  const std::string args = name.substr(6);
  const std::size_t blank = args.find(' ');
  // Gives -1 for anything but one or two digits from 1 to largest; the length limit also keeps
  // stoi from overflowing. "click 12 5" gives 12 and 5, "click 81 1" fails on the column, and a
  // second blank leaves the column empty and fails too.
  const auto number = [](const std::string& n, int largest) {
    if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    const int v = std::stoi(n);
    return v >= 1 && v <= largest ? v : -1;
  };
  const int col = blank == std::string::npos ? -1 : number(args.substr(0, blank), 80);
  const int row = blank == std::string::npos ? -1 : number(args.substr(blank + 1), 25);
  if (col < 0 || row < 0)
    throw KeyScriptError{"{" + name + "}: Spalte 1 bis 80 und Zeile 1 bis 25"};
  return ScriptItem::click(col, row);
}
}  // namespace

std::vector<ScriptItem> parseKeyScript(const std::string& utf8) {
  std::vector<ScriptItem> items;
  for (std::size_t i = 0; i < utf8.size();) {
    // Tested before the single braces, or "{{" would open a name.
    if (utf8.compare(i, 2, "{{") == 0 || utf8.compare(i, 2, "}}") == 0) {
      items.push_back(ScriptItem::ofKey(charKey(utf8[i])));
      i += 2;
      continue;
    }
    if (utf8[i] == '}') throw KeyScriptError{"„}“ ohne „{“ an Stelle " + std::to_string(i + 1)};
    if (utf8[i] == '{') {
      std::size_t close = utf8.find('}', i);
      if (close == std::string::npos)
        throw KeyScriptError{"„{“ ohne „}“ an Stelle " + std::to_string(i + 1)};
      std::string name = utf8.substr(i + 1, close - i - 1);
      i = close + 1;
      if (name.rfind("wait ", 0) == 0 || name.rfind("skip ", 0) == 0) {
        std::string n = name.substr(5);
        // Nine digits at most, since 999999999 still fits a 32-bit int.
        if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos)
          throw KeyScriptError{"{" + name + "}: Millisekunden als ganze Zahl"};
        int ms = std::stoi(n);
        items.push_back(name[0] == 'w' ? ScriptItem::wait(ms) : ScriptItem::skip(ms));
      } else if (name.rfind("click ", 0) == 0) {
        items.push_back(parseClick(name));
      } else if (name.rfind("snap ", 0) == 0) {
        if (name.size() == 5) throw KeyScriptError{"{snap} ohne Dateinamen"};
        items.push_back(ScriptItem::snap(name.substr(5)));
      } else if (auto k = keyFromName(name)) {
        items.push_back(ScriptItem::ofKey(*k));
      } else {
        throw KeyScriptError{"unbekannte Taste {" + name + "}"};
      }
      continue;
    }
    std::size_t start = i;
    detail::decodeUtf8(utf8, i);
    std::string ch = toCp437(utf8.substr(start, i - start));
    // "?" stands for a character without a code page equivalent, so only a real question mark in
    // the source may yield it.
    if (ch == "?" && utf8[start] != '?')
      throw KeyScriptError{"„" + utf8.substr(start, i - start) + "“ gibt es in Codepage 437 nicht"};
    items.push_back(ScriptItem::ofKey(charKey(static_cast<unsigned char>(ch[0]))));
  }
  return items;
}

}  // namespace pc
