#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/exception.h"

namespace cli {

// What the command line of morvelin-cli asks for.

enum class Command { Transform, ShowHelp, ShowVersion };

// The encoding -e names. UTF-8 also reads a file that opens with a UTF-16 byte-order mark as
// UTF-16; the UTF-16 ones read every file so.
enum class Encoding { Utf8, Cp1251, Utf16Le, Utf16Be };

struct CommandLine {
    Command command = Command::Transform;
    // As given: it is converted, and so checked, only when the program runs.
    std::string positionText;
    std::string insertion;
    Encoding encoding = Encoding::Utf8;
    // In UTF-8 and UTF-16: count code points rather than clusters.
    bool countCodePoints = false;
    // None, or "-": standard output.
    std::optional<std::string> outputFile;
    // None: standard input, for which "-" also stands.
    std::vector<std::string> inputFiles;
};

// A command line that cannot be carried out; the message says what is wrong with it.
class UsageError : public core::Exception {
public:
    using core::Exception::Exception;
};

// Reads the arguments that follow the program's name, UTF-8 on every system. Options may come
// before, between and after the files; "--" ends them. --help (or /?, as on Windows) and
// --version take effect where they stand, before any later argument is looked at. Throws
// UsageError.
[[nodiscard]] CommandLine ParseCommandLine(std::span<const std::string> arguments);

[[nodiscard]] std::string_view HelpText() noexcept;
[[nodiscard]] std::string_view VersionText() noexcept;

}  // namespace cli
