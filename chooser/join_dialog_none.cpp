// A desktop build without the school server's client: the tab offers no joining.
#include "chooser/join_dialog.h"

namespace chooser {

bool classJoinBuilt() { return false; }

void joinClassDialog(Record&) {}

}  // namespace chooser
