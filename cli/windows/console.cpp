#include "cli/windows/console.h"

#include <algorithm>
#include <utility>

#include "base/system_error.h"
#include "base/wide_text.h"
#include "cli/io_error.h"

namespace cli {

namespace {

// Consoles of Windows 7 and older fail a write larger than their 64 KB shared buffer; this many
// units stay well within it.
constexpr std::size_t kMaxConsoleUnits = std::size_t{1} << 14;

constexpr wchar_t kByteOrderMark = 0xFEFF;
constexpr wchar_t kEndOfInput = 0x1A;  // Ctrl+Z

}  // namespace

bool IsConsole(HANDLE handle) noexcept
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

bool IsConsoleOutput(HANDLE handle, const std::wstring& path)
{
    if (IsConsole(handle)) {
        return true;
    }
    if (GetFileType(handle) != FILE_TYPE_CHAR) {
        return false;
    }
    // CON opened for reading is the console's input, as much a console as its output.
    const HANDLE reading =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool console = IsConsole(reading);
    if (reading != INVALID_HANDLE_VALUE) {
        CloseHandle(reading);
    }
    return console;
}

WriteConsoleCall SystemWriteConsole()
{
    return [](HANDLE handle, const wchar_t* text, DWORD size, DWORD* written) {
        return WriteConsoleW(handle, text, size, written, nullptr);
    };
}

ReadConsoleCall SystemReadConsole()
{
    return [](HANDLE handle, wchar_t* text, DWORD size, DWORD* read) {
        return ReadConsoleW(handle, text, size, read, nullptr);
    };
}

ConsoleWriter::ConsoleWriter(HANDLE handle, std::string what, WriteConsoleCall write)
    : handle_(handle), what_(std::move(what)), write_(std::move(write))
{
}

void ConsoleWriter::Write(std::string_view bytes)
{
    text_.clear();
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                               static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit != kByteOrderMark) {
            text_ += unit;
        }
    }
    std::wstring_view rest = text_;
    while (!rest.empty()) {
        std::size_t chunk = std::min(rest.size(), kMaxConsoleUnits);
        if (chunk < rest.size() && base::IsHighSurrogate(rest[chunk - 1])) {
            --chunk;
        }
        DWORD written = 0;
        if (!write_(handle_, rest.data(), static_cast<DWORD>(chunk), &written)) {
            throw IoError("cannot write " + what_ + ": " + base::SystemErrorText(GetLastError()));
        }
        // A console that takes nothing would have the program spin here for ever.
        if (written == 0) {
            throw IoError("cannot write " + what_ + ": " +
                          base::SystemErrorText(ERROR_WRITE_FAULT));
        }
        rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
    }
}

ConsoleSink::ConsoleSink(HANDLE handle, std::string what, WriteConsoleCall write)
    : writer_(handle, std::move(what), std::move(write)),
      encoder_(writer_, core::ByteOrder::LittleEndian)
{
}

void ConsoleSink::Write(std::string_view bytes)
{
    encoder_.Write(bytes);
    encoder_.Drain();
}

ConsoleReader::ConsoleReader(HANDLE handle, ReadConsoleCall read)
    : handle_(handle), read_(std::move(read))
{
}

std::size_t ConsoleReader::Read(std::span<char> buffer)
{
    const std::size_t units = buffer.size() / 2;
    if (ended_ || units == 0) {
        return 0;
    }
    std::wstring text(std::min<std::size_t>(units, 4096), L'\0');
    DWORD read = 0;
    // Success with nothing read is the end of the input, or Ctrl+C: only the error code tells
    // them apart, so none may be left over from an earlier call.
    SetLastError(ERROR_SUCCESS);
    if (!read_(handle_, text.data(), static_cast<DWORD>(text.size()), &read)) {
        throw IoError("cannot read standard input: " + base::SystemErrorText(GetLastError()));
    }
    // Ctrl+C discards the line being typed and ends the read so; the console's handler, on a
    // thread of its own, may not have ended the program yet when this one goes on.
    if (read == 0 && GetLastError() == ERROR_OPERATION_ABORTED) {
        throw IoError("cannot read standard input: interrupted");
    }
    text.resize(std::min<std::size_t>(read, text.size()));
    if (const std::size_t end = text.find(kEndOfInput); end != std::wstring::npos) {
        text.resize(end);
        ended_ = true;
    }
    // Nothing typed but the end: give the caller the end, not an empty read in the middle.
    if (text.empty()) {
        ended_ = true;
        return 0;
    }
    std::copy_n(reinterpret_cast<const char*>(text.data()), text.size() * 2, buffer.data());
    return text.size() * 2;
}

ConsoleSource::ConsoleSource(HANDLE handle, ReadConsoleCall read)
    : reader_(handle, std::move(read)), decoder_(reader_, core::ByteOrder::LittleEndian)
{
}

std::size_t ConsoleSource::Read(std::span<char> buffer) { return decoder_.Read(buffer); }

}  // namespace cli
