/*
 * Turns script text into a list of trimmed lines without comments and answers lookups by scanning
 * that list from the top each time. Both loaders pass their lines through readScriptLine, so no
 * stored line is empty, and the lookups rely on this when they test a line's first character.
 * Section and key names are compared in upper case. takeField then splits a line into fields,
 * using up the caller's string from the left.
 */
#include "setup/script.h"

#include <charconv>

#include "platform/dos/dos.h"

namespace setup {

namespace {

// A line as the script keeps it; false for a comment.
bool readScriptLine(std::string_view raw, std::string& out) {
  // The cut to kScriptLineLength comes before the trimming, so leading spaces and quotes count
  // towards the limit.
  out = trimQuoted(raw.substr(0, kScriptLineLength));
  return !out.empty() && out[0] != ';';
}

bool isHeader(const std::string& line) {
  return line[0] == '[' && line.find(']') != std::string::npos;
}

}  // namespace

std::string trimSpaces(std::string_view text) {
  std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  std::size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

std::string trimQuoted(std::string_view text) {
  std::size_t a = text.find_first_not_of(" \"");
  if (a == std::string_view::npos) return {};
  std::size_t b = text.find_last_not_of(" \"");
  return std::string(text.substr(a, b - a + 1));
}

std::string upperText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string takeField(std::string& text, char separator) {
  // With ',' as separator, "A,B",C gives the field A,B and leaves C in text. Without a separator
  // the whole text is the field and text becomes empty, so further calls return empty fields.
  bool quoted = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '"')
      quoted = !quoted;
    else if (text[i] == separator && !quoted)
      break;
  }
  // The field is copied out first, since the view points into text, which the next step replaces.
  std::string field = trimQuoted(std::string_view(text).substr(0, i));
  text = i < text.size() ? text.substr(i + 1) : std::string{};
  return field;
}

SetupScript SetupScript::fromText(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    // Without a newline nl is npos and substr takes all that remains, so an unfinished last line
    // is kept too.
    std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (readScriptLine(raw, line)) lines.push_back(line);
  }
  return SetupScript(std::move(lines));
}

std::optional<SetupScript> loadSetupScript(std::string_view dosPath) {
  auto file = pc::dos::File::openRead(dosPath);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  std::string raw, line;
  while (file->readLine(raw))
    if (readScriptLine(raw, line)) lines.push_back(line);
  return SetupScript(std::move(lines));
}

std::string SetupScript::scriptValue(std::string_view section, std::string_view key,
                                     std::string_view fallback) const {
  const std::string wantSection = upperText(section), wantKey = upperText(key);
  bool inside = false;
  for (const auto& line : lines_) {
    if (isHeader(line)) {
      // The next header ends the search, so a second section of the same name is not looked at.
      if (inside) break;
      std::string name = line.substr(1, line.find(']') - 1);
      inside = upperText(trimQuoted(name)) == wantSection;
      continue;
    }
    // A line that starts with "[" but has no "]" is no header here: it is passed over and the
    // section goes on.
    if (!inside || line[0] == '[') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first "=" divides key and value, so the value may contain more of them. A key with
    // nothing after it yields the empty text, not the fallback.
    if (upperText(trimQuoted(std::string_view(line).substr(0, eq))) == wantKey)
      return trimSpaces(std::string_view(line).substr(eq + 1));
  }
  return std::string(fallback);
}

std::int32_t SetupScript::scriptNumber(std::string_view section, std::string_view key,
                                       std::int32_t fallback) const {
  std::string text = trimQuoted(scriptValue(section, key, ""));
  if (text.empty()) return fallback;
  std::string_view digits = text;
  if (digits[0] == '+') digits.remove_prefix(1);
  // from_chars takes a minus but no plus, so one plus is removed by hand: "+12" gives 12, while
  // "+", "++5" and "+-5" give the fallback.
  if (digits.empty() || digits[0] == '+' || (digits[0] == '-' && text[0] == '+')) return fallback;
  std::int32_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Both tests are needed: 2147483648 sets ec because it does not fit, and "12KB" stops before the
  // end of the text.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return fallback;
  return n;
}

void SetupScript::forEachSectionLine(std::string_view section,
                                     const std::function<void(const std::string&)>& action) const {
  const std::string want = upperText(section);
  auto it = lines_.begin();
  for (; it != lines_.end(); ++it) {
    // The closing bracket must lie within the first 64 characters for a line to count as the
    // header.
    std::string_view head = std::string_view(*it).substr(0, 64);
    std::size_t close = head.find(']');
    if (head[0] == '[' && close != std::string_view::npos &&
        upperText(head.substr(1, close - 1)) == want)
      break;
  }
  if (it == lines_.end()) return;
  for (++it; it != lines_.end() && (*it)[0] != '['; ++it) action(*it);
}

}  // namespace setup
