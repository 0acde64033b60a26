#pragma once
// Starting and stopping graphics the trainer's way, and the three text styles.

namespace common {

// Makes the built-in drivers known, saves the BIOS video-mode byte and opens graphics with
// automatic detection. Ends the program with exit code 1 and one line on standard error
// when graphics cannot be opened.
void graphStart();
// Writes the saved video-mode byte back, then closes graphics.
void graphStop();

// Stroked font, horizontal, at the given size (0: the user-scaled size).
void sansText(int size);
void smallText(int size);
void triplexText(int size);

}  // namespace common
