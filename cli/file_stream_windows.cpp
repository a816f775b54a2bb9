#include "cli/file_stream.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/system_error.h"
#include "base/wide_text.h"
#include "cli/file_system.h"
#include "cli/replacement.h"
#include "cli/shown_text.h"
#include "cli/utf16_stream.h"

namespace cli {

// Files and standard streams are used through their Win32 handles, with no C runtime stream in
// between, so nothing is translated: CR LF and every other byte pass as they are. A console is
// the exception: it is written and read as UTF-16 text, whatever its code page.

namespace {

// ReadFile and WriteFile count in DWORD; a bounded chunk also keeps 32-bit builds within it.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

[[nodiscard]] std::string Failure(std::string_view action, std::string_view what, DWORD error)
{
    return std::string(action) + " " + std::string(what) + ": " + base::SystemErrorText(error);
}

[[nodiscard]] bool IsMissing(HANDLE handle) noexcept
{
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

[[nodiscard]] bool IsConsole(HANDLE handle) noexcept
{
    DWORD mode = 0;
    return !IsMissing(handle) && GetConsoleMode(handle, &mode) != 0;
}

void WriteAll(HANDLE handle, std::string_view bytes, std::string_view what)
{
    // A process started without this stream has no handle for it.
    if (IsMissing(handle)) {
        throw IoError(Failure("cannot write", what, ERROR_INVALID_HANDLE));
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            throw IoError(Failure("cannot write", what, GetLastError()));
        }
        bytes.remove_prefix(written);
    }
}

class HandleSource : public core::ByteSource {
public:
    HandleSource(HANDLE handle, std::string what, bool owned)
        : handle_(handle), what_(std::move(what)), owned_(owned)
    {
    }
    HandleSource(const HandleSource&) = delete;
    HandleSource& operator=(const HandleSource&) = delete;
    ~HandleSource() override
    {
        if (owned_) {
            CloseHandle(handle_);
        }
    }

    std::size_t Read(std::span<char> buffer) override
    {
        if (IsMissing(handle_)) {
            throw IoError(Failure("cannot read", what_, ERROR_INVALID_HANDLE));
        }
        DWORD read = 0;
        const auto chunk = static_cast<DWORD>(std::min(buffer.size(), kMaxChunk));
        if (!ReadFile(handle_, buffer.data(), chunk, &read, nullptr)) {
            const DWORD error = GetLastError();
            // How a pipe says that its writer has closed it: the end of the input.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
                return 0;
            }
            throw IoError(Failure("cannot read", what_, error));
        }
        return read;
    }

private:
    HANDLE handle_;
    std::string what_;
    bool owned_;
};

class HandleSink : public core::ByteSink {
public:
    HandleSink(HANDLE handle, std::string what) : handle_(handle), what_(std::move(what)) {}

    void Write(std::string_view bytes) override { WriteAll(handle_, bytes, what_); }

private:
    HANDLE handle_;
    std::string what_;
};

// Takes UTF-16LE bytes, whole code units and never half a surrogate pair, as Utf16Encoder
// writes them, and puts them on a console.
class ConsoleWriter : public core::ByteSink {
public:
    ConsoleWriter(HANDLE handle, std::string what) : handle_(handle), what_(std::move(what)) {}

    void Write(std::string_view bytes) override
    {
        std::wstring text(bytes.size() / 2, L'\0');
        std::copy_n(bytes.data(), text.size() * 2, reinterpret_cast<char*>(text.data()));
        std::wstring_view rest = text;
        while (!rest.empty()) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 14));
            if (!WriteConsoleW(handle_, rest.data(), chunk, &written, nullptr) || written == 0) {
                throw IoError(Failure("cannot write", what_, GetLastError()));
            }
            rest.remove_prefix(written);
        }
    }

private:
    HANDLE handle_;
    std::string what_;
};

// UTF-8 text onto a console, as UTF-16, so that it shows right whatever the console's code page.
class ConsoleSink : public core::ByteSink {
public:
    ConsoleSink(HANDLE handle, std::string what)
        : writer_(handle, std::move(what)), encoder_(writer_, ByteOrder::LittleEndian)
    {
    }

    void Write(std::string_view bytes) override
    {
        encoder_.Write(bytes);
        encoder_.Drain();
    }

private:
    ConsoleWriter writer_;
    Utf16Encoder encoder_;
};

// What is typed on a console, as UTF-16LE bytes. Ctrl+Z ends the input, as it does for every
// console program; what comes after it is dropped.
class ConsoleReader : public core::ByteSource {
public:
    explicit ConsoleReader(HANDLE handle) : handle_(handle) {}

    std::size_t Read(std::span<char> buffer) override
    {
        const std::size_t units = buffer.size() / 2;
        if (ended_ || units == 0) {
            return 0;
        }
        std::wstring text(std::min<std::size_t>(units, 4096), L'\0');
        DWORD read = 0;
        if (!ReadConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) {
            throw IoError(Failure("cannot read", "standard input", GetLastError()));
        }
        text.resize(read);
        if (const std::size_t end = text.find(L'\x1A'); end != std::wstring::npos) {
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

private:
    HANDLE handle_;
    bool ended_ = false;
};

class ConsoleSource : public core::ByteSource {
public:
    explicit ConsoleSource(HANDLE handle)
        : reader_(handle), decoder_(reader_, ByteOrder::LittleEndian)
    {
    }

    std::size_t Read(std::span<char> buffer) override { return decoder_.Read(buffer); }

private:
    ConsoleReader reader_;
    Utf16Decoder decoder_;
};

// Written straight through: a device such as NUL or CON, or a pipe.
class StreamOutput : public OutputFile {
public:
    StreamOutput(HANDLE handle, std::string what) : handle_(handle), what_(std::move(what)) {}
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;
    ~StreamOutput() override { CloseHandle(handle_); }

    void Write(std::string_view bytes) override { WriteAll(handle_, bytes, what_); }
    [[nodiscard]] bool WritesThrough() const noexcept override { return true; }
    void Commit() override {}

private:
    HANDLE handle_;
    std::string what_;
};

[[nodiscard]] std::wstring DirectoryPrefix(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// A path as a person writes it: without the \\?\ that GetFinalPathNameByHandleW puts first
// (\\?\UNC\server\share is \\server\share).
[[nodiscard]] std::string ShownPath(std::wstring_view path)
{
    constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
    constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
    if (path.starts_with(kLongUncPrefix)) {
        path.remove_prefix(kLongUncPrefix.size());
        return "\\\\" + base::ToUtf8(path);
    }
    if (path.starts_with(kLongPrefix)) {
        path.remove_prefix(kLongPrefix.size());
    }
    return base::ToUtf8(path);
}

// The name of the file `handle` is open on, links followed; empty when the system cannot say.
[[nodiscard]] std::wstring FinalPath(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD size =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (size == 0) {
            return {};
        }
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(size);
    }
}

// Windows' own wildcard match of FindFirstFileW also matches the short 8.3 names (*.txt finds
// "notes.txt1" as NOTES~1.TXT); the names are matched again, as they are shown, with this.
[[nodiscard]] bool Matches(std::wstring_view pattern, std::wstring_view name)
{
    std::wstring upperPattern(pattern);
    std::wstring upperName(name);
    CharUpperBuffW(upperPattern.data(), static_cast<DWORD>(upperPattern.size()));
    CharUpperBuffW(upperName.data(), static_cast<DWORD>(upperName.size()));
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring::npos;
    std::size_t resume = 0;
    while (n < upperName.size()) {
        if (p < upperPattern.size() &&
            (upperPattern[p] == L'?' || upperPattern[p] == upperName[n])) {
            ++p;
            ++n;
        } else if (p < upperPattern.size() && upperPattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < upperPattern.size() && upperPattern[p] == L'*') {
        ++p;
    }
    return p == upperPattern.size();
}

}  // namespace

std::unique_ptr<core::ByteSource> OpenInputFile(const std::string& name)
{
    const HANDLE handle = CreateFileW(base::ToWide(name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw IoError(Failure("cannot open", Quoted(name), GetLastError()));
    }
    return std::make_unique<HandleSource>(handle, Quoted(name), true);
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& name)
{
    if (name.empty()) {
        throw IoError(Failure("cannot write", Quoted(name), ERROR_INVALID_NAME));
    }
    const std::wstring wide = base::ToWide(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw IoError("cannot write " + Quoted(name) + ": it is a directory");
    }
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw IoError(Failure("cannot write", Quoted(name), error));
        }
        return std::make_unique<ReplacingOutput>(SystemFileSystem(), name, name, false);
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return std::make_unique<StreamOutput>(handle, Quoted(name));
    }
    // Through a symbolic link, the file it leads to is replaced and the link stays.
    const std::wstring target = FinalPath(handle);
    CloseHandle(handle);
    return std::make_unique<ReplacingOutput>(SystemFileSystem(), name,
                                             target.empty() ? name : ShownPath(target), true);
}

void GuardStandardStreams() {}

core::ByteSource& StandardInput()
{
    static const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (IsConsole(handle)) {
        static ConsoleSource console(handle);
        return console;
    }
    static HandleSource input(handle, "standard input", false);
    return input;
}

core::ByteSink& StandardOutput()
{
    static const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(handle)) {
        static ConsoleSink console(handle, "standard output");
        return console;
    }
    static HandleSink output(handle, "standard output");
    return output;
}

core::ByteSink& StandardError()
{
    static const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(handle)) {
        static ConsoleSink console(handle, "standard error");
        return console;
    }
    static HandleSink error(handle, "standard error");
    return error;
}

bool StandardInputIsConsole() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool StandardOutputIsConsole() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::vector<std::string> ExpandFileArgument(const std::string& argument)
{
    if (argument.find_first_of("*?") == std::string::npos) {
        return {argument};
    }
    const std::wstring pattern = base::ToWide(argument);
    const std::wstring directory = DirectoryPrefix(pattern);
    const std::wstring_view namePattern = std::wstring_view(pattern).substr(directory.size());
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    std::vector<std::wstring> names;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                Matches(namePattern, found.cFileName)) {
                names.emplace_back(found.cFileName);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        throw IoError(Failure("cannot open", Quoted(argument), error));
    }
    if (names.empty()) {
        throw IoError("no file matches " + Quoted(argument));
    }
    // As a person reads a listing: letters in either case together, then by case.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const int folded = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                static_cast<int>(b.size()), TRUE);
        return folded != CSTR_EQUAL ? folded == CSTR_LESS_THAN : a < b;
    });
    std::vector<std::string> expanded;
    expanded.reserve(names.size());
    for (const std::wstring& each : names) {
        expanded.push_back(base::ToUtf8(directory + each));
    }
    return expanded;
}

}  // namespace cli
