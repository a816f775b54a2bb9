#pragma once

#include <string>

namespace cli {

// What -o does about the console's interrupts (Ctrl+C, Ctrl+Break, closing the console), which
// end the program on a thread of their own (cli/output/replacement_steps.h). Its temporary file
// is marked for deletion while it is written, so that however the process ends, its last handle
// going removes it; the mark comes off only to rename it, with the interrupts held: an interrupt
// waits for that to end, so that the program ends before or after the rename, never during. The
// interrupt is marked first: a commit that holds them after it refuses.

// Once, before the first temporary file.
void InstallConsoleInterruptHandler();

void HoldConsoleInterrupts();
void ReleaseConsoleInterrupts();
// Whether an interrupt has come, whose handler waits to end the program.
[[nodiscard]] bool ConsoleInterruptCame();

// From now until the program ends, Ctrl+C and Ctrl+Break are noted rather than obeyed; closing
// the console, logging off and shutting down end the program whatever the handler says.
void NoteConsoleInterrupts();
// The first one noted since ("Ctrl+C", "Ctrl+Break"), or nothing.
[[nodiscard]] std::string NotedConsoleInterrupt();

}  // namespace cli
