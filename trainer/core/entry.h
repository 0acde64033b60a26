#pragma once
// The trainer's start-up: run state, topic code, table rows; then the exercise loop.

namespace trainer {

// Run state as at program start.
void resetRunState();
// Reads the topic code from the first argument and prepares the table codes.
void startTopic(int argc, char** argv);
// The whole program after the platform is up; returns the exit code.
int trainerMain(int argc, char** argv);

}  // namespace trainer
