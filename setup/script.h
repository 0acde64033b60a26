#pragma once
// SETUP.INF: the installer's script, held as its lines, with lookups and section walks.
// All texts are code page 437.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

inline constexpr std::size_t kScriptLineLength = 255;

class SetupScript {
 public:
  SetupScript() = default;
  explicit SetupScript(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Lines as they are read from a script text (trimmed, comments dropped).
  static SetupScript fromText(std::string_view text);

  // The value of the first key line with that key in the first section of that name,
  // trimmed of spaces; fallback when there is none.
  std::string scriptValue(std::string_view section, std::string_view key,
                          std::string_view fallback) const;
  // The value as a decimal 32-bit number; fallback when empty or not a number.
  std::int32_t scriptNumber(std::string_view section, std::string_view key,
                            std::int32_t fallback) const;
  // Every line after the first header of that section, up to the next line starting with "[".
  void forEachSectionLine(std::string_view section,
                          const std::function<void(const std::string&)>& action) const;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The script in the file; nullopt when it cannot be opened. A read error ends the loading.
std::optional<SetupScript> loadSetupScript(std::string_view dosPath);

std::string trimQuoted(std::string_view text);  // spaces and double quotes at both ends
std::string trimSpaces(std::string_view text);  // spaces at both ends
// The next field up to the first separator outside double quotes, trimmed of spaces and
// quotes; the rest after the separator stays in text.
std::string takeField(std::string& text, char separator);
std::string upperText(std::string_view text);  // a..z only

}  // namespace setup
