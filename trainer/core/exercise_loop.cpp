#include "trainer/core/exercise_loop.h"

namespace trainer {

// The screen and the key loop arrive with the graphics layer.
void runExercises() {}

}  // namespace trainer
