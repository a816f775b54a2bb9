#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/temp_dir.h"

struct ProcessOutcome {
    int status;
    std::string output;
    std::string error;
};

// Runs `program` with `arguments` (UTF-8) and `input` as its standard input, and waits for it to
// end. The standard streams go through files in `dir`, so that no pipe can fill up and stall
// both processes.
[[nodiscard]] ProcessOutcome RunProcess(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        std::string_view input, const TempDir& dir);

#ifdef _WIN32
// The command line that starts `program` with `arguments` (UTF-8) as the C runtime parses it.
[[nodiscard]] std::wstring CommandLineOf(const std::string& program,
                                         const std::vector<std::string>& arguments);
#endif
