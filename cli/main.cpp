#include <string>
#include <vector>

#include "cli/program.h"
#include "cli/standard_streams.h"

namespace cli {
namespace {

[[nodiscard]] int Run(const std::vector<std::string>& arguments)
{
    GuardStandardStreams();
    return RunProgram(arguments, {StandardInput(), StandardOutput(), StandardError(),
                                  StandardInputIsConsole(), StandardOutputIsConsole()});
}

}  // namespace
}  // namespace cli

#ifdef _WIN32
#include "base/wide_text.h"

// The wide command line is the one that holds every character the user typed; the narrow one
// has them in the ANSI code page, with '?' for the rest.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(base::ToUtf8(argv[i]));
    }
    return cli::Run(arguments);
}
#else
int main(int argc, char** argv)
{
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
