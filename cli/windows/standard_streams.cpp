/*
 * Gives the program its standard streams as byte sources and sinks, choosing by IsConsole between
 * a console class and one for plain handles. The stream objects are function-local statics, built
 * on the first call and shared by later ones, so a handle replaced after that goes unnoticed here,
 * while the two IsConsole queries look it up anew.
 */
#include "cli/standard_streams.h"

#include <windows.h>

#include <optional>
#include <string>

#include "cli/system_streams.h"
#include "cli/windows/console.h"
#include "cli/windows/io.h"

namespace cli {

namespace {

// A standard stream that is written: as text to a console, as bytes to anything else.
class StandardSink {
public:
    StandardSink(DWORD stream, const char* what) : handle_(GetStdHandle(stream))
    {
        if (IsConsole(handle_)) {
            console_.emplace(handle_, what);
        } else {
            bytes_.emplace(handle_, what);
        }
    }

    [[nodiscard]] core::ByteSink& Sink()
    {
        // The constructor fills exactly one of the two optionals, so bytes_ holds a sink whenever
        // console_ is empty.
        return console_ ? static_cast<core::ByteSink&>(*console_) : *bytes_;
    }

private:
    HANDLE handle_;
    std::optional<ConsoleSink> console_;
    std::optional<SystemSink> bytes_;
};

}  // namespace

void GuardStandardStreams() {}

core::ByteSource& StandardInput()
{
    static const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (IsConsole(handle)) {
        static ConsoleSource console(handle);
        return console;
    }
    static SystemSource input(handle, "standard input", false);
    return input;
}

core::ByteSink& StandardOutput()
{
    static StandardSink output(STD_OUTPUT_HANDLE, "standard output");
    return output.Sink();
}

core::ByteSink& StandardError()
{
    static StandardSink error(STD_ERROR_HANDLE, "standard error");
    return error.Sink();
}

bool StandardInputIsConsole() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool StandardOutputIsConsole() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

}  // namespace cli
