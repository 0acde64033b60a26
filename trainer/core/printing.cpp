#include "trainer/core/printing.h"

// The exercise loop hands P, R, every checked answer and the end of the run over to these
// operations. The printer output itself is not written yet: until it is, they keep the
// protocol switched off and print nothing.

namespace trainer {

bool protocolOn = false;

void toggleProtocol() {}

void printProtocolLine(std::string_view, bool) {}

void closeProtocol() {}

void printWorksheet() {}

}  // namespace trainer
