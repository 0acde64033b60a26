// The browser edition: the page joins a child in a dialog of its own, which the tab opens.
#include "chooser/join_dialog.h"
#include "platform/web/page.h"

namespace chooser {

bool classJoinBuilt() { return true; }

void joinClassDialog(Record&) { wobbel_open_join(); }

}  // namespace chooser
