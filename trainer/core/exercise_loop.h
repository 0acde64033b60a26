#pragma once

namespace trainer {

// The interactive run: tasks one after another until Esc.
void runExercises();

}  // namespace trainer
