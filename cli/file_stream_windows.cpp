#include "cli/file_stream.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/system_error.h"
#include "base/wide_text.h"

// Files and standard streams are used through their Win32 handles, with no C runtime stream in
// between, so nothing is translated: CR LF and every other byte pass as they are.

namespace {

// ReadFile and WriteFile count in DWORD; a bounded chunk also keeps 32-bit builds within it.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

[[nodiscard]] std::string Failure(std::string_view action, std::string_view what, DWORD error)
{
    return std::string(action) + " " + std::string(what) + ": " + base::SystemErrorText(error);
}

[[nodiscard]] std::string Quoted(std::string_view name)
{
    std::string result(1, '\'');
    return result.append(name) + '\'';
}

void WriteAll(HANDLE handle, std::string_view bytes, std::string_view what)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            throw IoError(Failure("cannot write", what, GetLastError()));
        }
        bytes.remove_prefix(written);
    }
}

class HandleSource : public ByteSource {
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
        // A process started without standard input has no handle for it: it reads as empty.
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
            return 0;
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

class HandleSink : public ByteSink {
public:
    HandleSink(HANDLE handle, std::string what) : handle_(handle), what_(std::move(what)) {}

    void Write(std::string_view bytes) override { WriteAll(handle_, bytes, what_); }

private:
    HANDLE handle_;
    std::string what_;
};

// Messages for a person: a console shows UTF-16 correctly whatever its code page; anywhere else
// they go as UTF-8 bytes.
class ErrorSink : public ByteSink {
public:
    ErrorSink() : handle_(GetStdHandle(STD_ERROR_HANDLE))
    {
        DWORD mode = 0;
        console_ = GetConsoleMode(handle_, &mode) != 0;
    }

    void Write(std::string_view bytes) override
    {
        if (!console_) {
            WriteAll(handle_, bytes, "standard error");
            return;
        }
        const std::wstring text = base::ToWide(bytes);
        DWORD written = 0;
        WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

private:
    HANDLE handle_;
    bool console_ = false;
};

class WindowsOutputFile : public OutputFile {
public:
    explicit WindowsOutputFile(const std::string& name)
        : what_(Quoted(name)), name_(base::ToWide(name))
    {
        const std::size_t separator = name_.find_last_of(L"\\/:");
        const std::size_t baseStart = separator == std::wstring::npos ? 0 : separator + 1;
        const std::wstring prefix =
            name_.substr(0, baseStart) + L"." + name_.substr(baseStart) + L".";
        // Unique enough among processes; CREATE_NEW makes sure no existing file is taken over.
        unsigned long long seed = GetTickCount64() * 7919 + GetCurrentProcessId();
        for (int attempt = 0; attempt < 100; ++attempt, seed = seed * 6364136223846793005ULL + 1) {
            temporary_ = prefix + std::to_wstring(seed % 1000000) + L".tmp";
            handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
        if (handle_ == INVALID_HANDLE_VALUE) {
            throw IoError(Failure("cannot write", what_, GetLastError()));
        }
    }
    WindowsOutputFile(const WindowsOutputFile&) = delete;
    WindowsOutputFile& operator=(const WindowsOutputFile&) = delete;
    ~WindowsOutputFile() override
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        if (!committed_) {
            DeleteFileW(temporary_.c_str());
        }
    }

    void Write(std::string_view bytes) override { WriteAll(handle_, bytes, what_); }

    void Commit() override
    {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        if (!CloseHandle(handle) ||
            !MoveFileExW(temporary_.c_str(), name_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            throw IoError(Failure("cannot write", what_, GetLastError()));
        }
        committed_ = true;
    }

private:
    std::string what_;
    std::wstring name_;
    std::wstring temporary_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool committed_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenInputFile(const std::string& name)
{
    const HANDLE handle = CreateFileW(base::ToWide(name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw IoError(Failure("cannot open", Quoted(name), GetLastError()));
    }
    return std::make_unique<HandleSource>(handle, Quoted(name), true);
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& name)
{
    return std::make_unique<WindowsOutputFile>(name);
}

ByteSource& StandardInput()
{
    static HandleSource input(GetStdHandle(STD_INPUT_HANDLE), "standard input", false);
    return input;
}

ByteSink& StandardOutput()
{
    static HandleSink output(GetStdHandle(STD_OUTPUT_HANDLE), "standard output");
    return output;
}

ByteSink& StandardError()
{
    static ErrorSink error;
    return error;
}
