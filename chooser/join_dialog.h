#pragma once
// "Mit der Klasse verbinden" on the Lernstand tab: the chosen child joins its class on the
// school's server, with the server's address (found on the network or typed) and the code
// from the child's card.
namespace chooser {

class Record;

// False in a build without the server's client: the tab offers no joining.
bool classJoinBuilt();
// The dialog, until the child is joined, the server refuses for good or the parent cancels.
void joinClassDialog(Record& record);

}  // namespace chooser
