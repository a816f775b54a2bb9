#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cli/io_error.h"
#include "cli/output/output_file.h"
#include "core/utf16_stream.h"

namespace cli {

// A console is written and read as UTF-16 text, whatever its code page, never as bytes: the
// program's UTF-8 goes out with WriteConsoleW and what is typed comes in with ReadConsoleW.

// Whether the handle is a console (input or screen buffer). The handle needs read access for the
// system to say so.
[[nodiscard]] bool IsConsole(HANDLE handle) noexcept;

// The console calls, WriteConsoleW and ReadConsoleW in the program; the tests stand in for them.
// They fail as the system's do: FALSE, with the error in GetLastError.
using WriteConsoleCall = std::function<BOOL(HANDLE, const wchar_t*, DWORD, DWORD*)>;
using ReadConsoleCall = std::function<BOOL(HANDLE, wchar_t*, DWORD, DWORD*)>;

[[nodiscard]] WriteConsoleCall SystemWriteConsole();
[[nodiscard]] ReadConsoleCall SystemReadConsole();

// Takes UTF-16LE bytes, whole code units, and puts them on a console in calls of a bounded size
// (a console of older Windows takes no more at once), never cutting a surrogate pair between two
// calls. U+FEFF is left out: at the start of each file it is the byte-order mark, which the
// console would show as a character of its own.
class ConsoleWriter : public core::ByteSink {
public:
    ConsoleWriter(HANDLE handle, std::string what, WriteConsoleCall write);

    void Write(std::string_view bytes) override;

private:
    HANDLE handle_;
    std::string what_;
    WriteConsoleCall write_;
    std::wstring text_;
};

// UTF-8 text onto a console, so that it shows right whatever the console's code page.
class ConsoleSink : public core::ByteSink {
public:
    ConsoleSink(HANDLE handle, std::string what, WriteConsoleCall write = SystemWriteConsole());

    void Write(std::string_view bytes) override;

private:
    ConsoleWriter writer_;
    core::Utf16Encoder encoder_;
};

// What is typed on a console, as UTF-16LE bytes. Ctrl+Z ends the input, as it does for every
// console program; what comes after it is dropped. Ctrl+C while a line is typed is no end: the
// read fails, so that nothing read so far is taken for the whole input.
class ConsoleReader : public core::ByteSource {
public:
    ConsoleReader(HANDLE handle, ReadConsoleCall read);

    std::size_t Read(std::span<char> buffer) override;

private:
    HANDLE handle_;
    ReadConsoleCall read_;
    bool ended_ = false;
};

// What is typed on a console, as UTF-8.
class ConsoleSource : public core::ByteSource {
public:
    explicit ConsoleSource(HANDLE handle, ReadConsoleCall read = SystemReadConsole());

    std::size_t Read(std::span<char> buffer) override;

private:
    ConsoleReader reader_;
    core::Utf16Decoder decoder_;
};

// Whether `handle`, opened for writing on `path`, is a console's screen buffer. Windows says so
// only of a handle with read access, which the name is opened with again to ask.
[[nodiscard]] bool IsConsoleOutput(HANDLE handle, const std::wstring& path);

}  // namespace cli
