#pragma once

#include <cstdint>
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

// Whether files are read and the output written on threads of their own while the transform
// runs (cli/input/read_ahead.h, cli/output/write_behind.h), or all in turn on one.
struct Overlap {
    bool enabled;
    // Only an input with more bytes than this left to read, read to its end without waiting on
    // another program (a file on disk), is read ahead, and only an output past this many bytes
    // is written behind: a short run goes the plain way.
    std::uint64_t from;
};

// Where it pays: with more than one processor to run on, for more than a few buffers' worth.
[[nodiscard]] Overlap OverlapWhereItPays();

// Runs the program with `arguments` (UTF-8, the program's name left out) and returns its exit
// status. Named files are opened through cli/input/input_file.h and cli/output/output_file.h.
[[nodiscard]] int RunProgram(std::span<const std::string> arguments, const StandardStreams& streams,
                             const Overlap& overlap = OverlapWhereItPays());

}  // namespace cli
