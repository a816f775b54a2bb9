#include "cli/output/output_file.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "base/wide_text.h"
#include "cli/io_error.h"
#include "cli/long_path.h"
#include "cli/output/replacement.h"
#include "cli/output/replacement_steps.h"
#include "cli/shown_text.h"
#include "cli/system_streams.h"
#include "cli/windows/console.h"
#include "cli/windows/io.h"

namespace cli {

namespace {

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
        return std::make_unique<ReplacingOutput>(SystemReplacementSteps(), name, name, false);
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        if (IsConsoleOutput(handle, wide)) {
            return std::make_unique<StreamOutput>(
                handle, Quoted(name), std::make_unique<ConsoleSink>(handle, Quoted(name)), true);
        }
        return std::make_unique<StreamOutput>(handle, Quoted(name),
                                              std::make_unique<SystemSink>(handle, Quoted(name)));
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
    return std::make_unique<ReplacingOutput>(SystemReplacementSteps(), name,
                                             target.empty() ? name : ShownPath(target), true);
}

}  // namespace cli
