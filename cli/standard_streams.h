#pragma once

#include "core/byte_stream.h"

namespace cli {

// The standard streams of the process as byte sources and sinks, one definition per system.
// Nothing is translated on the way (no CR LF conversion on Windows). Every failure is an IoError
// that names the stream.

// Keeps a closed standard descriptor (0, 1 or 2) from being taken by a file the program opens,
// where it would be read or written as that stream; the closed stream itself then fails when it
// is used ("cannot read standard input: Bad file descriptor"). Call first thing in main.
void GuardStandardStreams();

[[nodiscard]] core::ByteSource& StandardInput();
[[nodiscard]] core::ByteSink& StandardOutput();
// Writes text the program shows to a person; on a Windows console it appears as UTF-16.
[[nodiscard]] core::ByteSink& StandardError();

// Whether the standard stream is a console, read and written as text (UTF-8 here, UTF-16 to the
// console) rather than as bytes: on Windows only.
[[nodiscard]] bool StandardInputIsConsole();
[[nodiscard]] bool StandardOutputIsConsole();

}  // namespace cli
