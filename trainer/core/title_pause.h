#pragma once
// The title band with its spiral, the little piano of the wait after a task, and the pause
// screen after every seventh solved task.

namespace trainer {

// Both draw into the selected window (the title band).
void drawSpiral();
void drawTitleText();

// Waits for a key that starts the next task; the lower letter row plays notes meanwhile,
// Up and Down change the octave. The key that ended the wait goes into lastKey.
void waitForNextTask();

// The moving line pattern, then stillness and blips, until a key (which is swallowed) or
// the end of the animation. Leaves the viewport centred and unclipped.
void showPauseScreen();

}  // namespace trainer
