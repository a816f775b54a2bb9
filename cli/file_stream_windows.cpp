#include "cli/file_stream.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/system_error.h"
#include "base/wide_text.h"
#include "cli/console_windows.h"
#include "cli/file_system.h"
#include "cli/long_path.h"
#include "cli/replacement.h"
#include "cli/shown_text.h"
#include "cli/windows_io.h"

namespace cli {

// Files and standard streams are used through their Win32 handles, with no C runtime stream in
// between, so nothing is translated: CR LF and every other byte pass as they are. A console is
// the exception: it is written and read as UTF-16 text, whatever its code page.

namespace {

[[nodiscard]] std::string Failure(std::string_view action, std::string_view what, DWORD error)
{
    return std::string(action) + " " + std::string(what) + ": " + base::SystemErrorText(error);
}

[[nodiscard]] bool IsMissing(HANDLE handle) noexcept
{
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

void WriteAll(HANDLE handle, std::string_view bytes, std::string_view what)
{
    // A process started without this stream has no handle for it.
    if (IsMissing(handle)) {
        throw IoError(Failure("cannot write", what, ERROR_INVALID_HANDLE));
    }
    if (const DWORD error = WriteFully(handle, bytes)) {
        throw IoError(Failure("cannot write", what, error));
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

    [[nodiscard]] HANDLE Handle() const noexcept { return handle_; }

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

    [[nodiscard]] HANDLE Handle() const noexcept { return handle_; }

    void Write(std::string_view bytes) override { WriteAll(handle_, bytes, what_); }

private:
    HANDLE handle_;
    std::string what_;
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

}  // namespace

std::unique_ptr<core::ByteSource> OpenInputFile(const std::string& name)
{
    const std::wstring path = ExtendedLengthPath(base::ToWide(name));
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Windows refuses a directory as "Access denied", which would send the user looking at
        // its permissions.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw IoError("cannot open " + Quoted(name) + ": it is a directory");
        }
        throw IoError(Failure("cannot open", Quoted(name), error));
    }
    return std::make_unique<HandleSource>(handle, Quoted(name), true);
}

bool InputIsOutput(core::ByteSource& input, core::ByteSink& output)
{
    const auto* source = dynamic_cast<const HandleSource*>(&input);
    const auto* sink = dynamic_cast<const HandleSink*>(&output);
    BY_HANDLE_FILE_INFORMATION in{};
    BY_HANDLE_FILE_INFORMATION out{};
    if (source == nullptr || sink == nullptr || GetFileType(sink->Handle()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(source->Handle(), &in) ||
        !GetFileInformationByHandle(sink->Handle(), &out)) {
        return false;
    }
    if ((out.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        in.dwVolumeSerialNumber != out.dwVolumeSerialNumber ||
        in.nFileIndexHigh != out.nFileIndexHigh || in.nFileIndexLow != out.nFileIndexLow) {
        return false;
    }
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(source->Handle(), LARGE_INTEGER{}, &at, FILE_CURRENT)) {
        return false;
    }
    const auto size = static_cast<ULONGLONG>(in.nFileSizeHigh) << 32 | in.nFileSizeLow;
    return static_cast<ULONGLONG>(at.QuadPart) < size;
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& name)
{
    if (name.empty()) {
        throw IoError(Failure("cannot write", Quoted(name), ERROR_INVALID_NAME));
    }
    const std::wstring wide = ExtendedLengthPath(base::ToWide(name));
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
        if (IsConsoleOutput(handle, wide)) {
            return OpenConsoleOutput(handle, Quoted(name));
        }
        return std::make_unique<StreamOutput>(handle, Quoted(name));
    }
    // Through a symbolic link, the file it leads to is replaced and the link stays.
    const std::wstring target = FinalPath(handle);
    CloseHandle(handle);
    // ReplaceFileW takes the file's name away, which a user may be let write the file but not
    // do: refused before any input is read. (A program that holds the file open without letting
    // others remove it, refusing for a moment, is waited for when the file is replaced.)
    const HANDLE removable =
        CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (removable == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        throw IoError("cannot replace " + Quoted(name) +
                      ": its user may write it but not remove it; " +
                      std::string(kWriteInPlaceInstead));
    }
    if (removable != INVALID_HANDLE_VALUE) {
        CloseHandle(removable);
    }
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

}  // namespace cli
