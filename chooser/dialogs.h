#pragma once
// mathe's dialogs around the Lernstand: messages of any length, "Wer übt heute?", and the
// children (add, rename, remove).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chooser/record.h"
#include "platform/tui/tui.h"

namespace chooser {

// A message box as wide as its text needs (up to the screen); returns the closing command.
int tell(std::string_view cp437, pc::tui::MessageKind kind,
         unsigned buttonSet = pc::tui::buttons::OK, int defaultCommand = pc::tui::cmNone);

// A question whose "Ja" destroys something: "Nein" is the default, so Enter alone or Esc
// keeps everything. True only for "Ja".
bool confirm(std::string_view cp437);
// The second step before data is erased: the parent types word (a child's name, "löschen").
// True only when what was typed is word (blanks around it and case aside); a mismatch is
// told.
bool typedConfirmation(std::string_view cp437Prompt, std::string_view cp437Word);

// "Wer übt heute?": the index of the child chosen, or nullopt (Esc). With nobody preselected
// (nullopt) a child must be chosen before OK.
std::optional<std::size_t> askWhoPractises(const std::vector<lernstand::Child>& children,
                                           std::optional<std::size_t> preselected);

// The children's dialog: choose who practises, add, rename, remove (with a confirmation).
void manageChildren(Record& record);

// A child's name as typed (code page 437): blanks around it dropped, 1 to kNameLength
// characters. nullopt when it is empty.
inline constexpr std::size_t kNameLength = 20;
std::optional<std::string> cleanName(std::string_view typed);

}  // namespace chooser
