#pragma once

#include <span>
#include <string>

#include "core/byte_stream.h"

namespace cli {

// The whole of morvelin-cli but for its entry point, so that tests can run it in-process.

struct StandardStreams {
    core::ByteSource& input;
    core::ByteSink& output;
    core::ByteSink& error;
    // A console, which gives and takes UTF-8 text (see StandardInputIsConsole) rather than the
    // bytes of a file: what is read from it is text whatever the encoding of the files, and what
    // is written to it is converted to UTF-8 from the encoding of the file it comes from.
    bool inputIsConsole = false;
    bool outputIsConsole = false;
};

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitIoError = 1,
    kExitUsageError = 2,
};

// Runs the program with `arguments` (UTF-8, the program's name left out) and returns its exit
// status. Named files are opened through cli/input/input_file.h and cli/output/output_file.h.
[[nodiscard]] int RunProgram(std::span<const std::string> arguments,
                             const StandardStreams& streams);

}  // namespace cli
