#pragma once
// The multiplication and division tables behind the table codes 101..154.

namespace trainer {

void smallTableTopic();     // internal code 11
void largeTableTopic();     // internal code 21
void divisionTableTopic();  // internal code 31

}  // namespace trainer
