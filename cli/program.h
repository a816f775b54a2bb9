#pragma once

#include <span>
#include <string>

#include "cli/byte_stream.h"

// The whole of morvelin-cli but for its entry point, so that tests can run it in-process.

struct StandardStreams {
    ByteSource& input;
    ByteSink& output;
    ByteSink& error;
};

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitIoError = 1,
    kExitUsageError = 2,
};

// Runs the program with `arguments` (UTF-8, the program's name left out) and returns its exit
// status. Named files are opened through cli/file_stream.h.
[[nodiscard]] int RunProgram(std::span<const std::string> arguments,
                             const StandardStreams& streams);
