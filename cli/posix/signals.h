#pragma once

#include <signal.h>

#include <string>

namespace cli {

// What -o does about the signals that would end the program (cli/output/replacement_steps.h):
// while it writes, a signal removes its temporary file and then ends the program as it would
// have; while the new file is put in place the signals are held; once it is there, a signal is
// noted rather than obeyed.

// Every signal whose default action ends the program and that a program may catch.
[[nodiscard]] sigset_t EndingSignals();

// From now until DisarmTemporaryFile, a signal that ends the program removes the file at `path`
// (which must stay as it is) first. The first call installs the handlers. Called with the
// signals held.
void ArmTemporaryFile(const char* path);
void DisarmTemporaryFile();

// Holds the ending signals back on this thread, the one that handles them (the program's other
// threads never do); returns the mask to put back with ReleaseEndingSignals.
[[nodiscard]] sigset_t HoldEndingSignals();
void ReleaseEndingSignals(const sigset_t& previous);
// Whether an ending signal is held back that, let through, would end the program.
[[nodiscard]] bool EndingSignalHeldBack();

// From now until the program ends, a signal but for a fault is noted rather than obeyed.
void NoteEndingSignals();
// The first signal noted since, by name ("SIGTERM"), or nothing.
[[nodiscard]] std::string NotedSignal();

}  // namespace cli
