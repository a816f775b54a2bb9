#include "cli/output/replacement_steps.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/system_error.h"
#include "base/wide_text.h"
#include "cli/long_path.h"
#include "cli/windows/interrupts.h"
#include "cli/windows/io.h"

namespace cli {

namespace {

// Every path these calls take passes through here, so that the form Windows needs for a path
// of any length is made in one place.
[[nodiscard]] std::wstring ApiPath(const std::string& path)
{
    return ExtendedLengthPath(base::ToWide(path));
}

[[nodiscard]] bool MarkForDeletion(HANDLE handle, bool remove) noexcept
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

[[nodiscard]] ReplacementSteps::Error LastError() { return GetLastError(); }

class WindowsReplacementSteps : public ReplacementSteps {
public:
    WindowsReplacementSteps() { InstallConsoleInterruptHandler(); }
    WindowsReplacementSteps(const WindowsReplacementSteps&) = delete;
    WindowsReplacementSteps& operator=(const WindowsReplacementSteps&) = delete;
    ~WindowsReplacementSteps() override
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }

    Error Create(const std::string& path) override
    {
        handle_ = CreateFileW(ApiPath(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) {
            return LastError();
        }
        path_ = path;
        marked_ = MarkForDeletion(handle_, true);
        return 0;
    }

    Error Write(std::string_view bytes) override { return WriteFully(handle_, bytes); }

    // ReplaceFileW carries over the ACL, the attributes and the streams of the replaced file.
    Error KeepAttributes(const std::string& /*target*/, bool /*existed*/,
                         std::string& /*unkept*/) override
    {
        return 0;
    }

    Error Flush() override { return FlushFileBuffers(handle_) ? 0 : LastError(); }

    Error Close() override
    {
        Error error = 0;
        if (marked_ && !MarkForDeletion(handle_, false)) {
            error = LastError();
        }
        marked_ = false;
        CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        return error;
    }

    void Discard() override
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        }
        // Gone already if the mark was on.
        DeleteFileW(ApiPath(path_).c_str());
        marked_ = false;
    }

    Error Replace(const std::string& temporary, const std::string& target) override
    {
        const std::wstring replaced = ApiPath(target);
        const std::wstring replacement = ApiPath(temporary);
        constexpr DWORD kKeep = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
        if (ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr,
                         REPLACEFILE_WRITE_THROUGH | kKeep, nullptr, nullptr)) {
            return 0;
        }
        // Microsoft's reference now calls the write-through flag unsupported: a system that
        // refuses it for that has changed nothing, and is asked again without it.
        const Error error = LastError();
        if (error != ERROR_INVALID_PARAMETER) {
            return error;
        }
        return ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, kKeep, nullptr, nullptr)
                   ? 0
                   : LastError();
    }

    Error Move(const std::string& temporary, const std::string& target) override
    {
        return MoveFileExW(ApiPath(temporary).c_str(), ApiPath(target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : LastError();
    }

    // ReplaceFileW and MoveFileExW write the new name through themselves.
    void SyncDirectory(const std::string& /*directory*/) override {}

    // As Microsoft documents ReplaceFileW: after 1175 both files keep their names; after 1176,
    // when no backup is asked for, the replaced file no longer exists and the replacement is
    // under its own name; after 1177 the replaced file is under another name and the replacement
    // under its own; after any other error, such as ERROR_INVALID_PARAMETER, both keep their
    // names. Only the errors named here are taken at that word.
    [[nodiscard]] Effect EffectOf(Call call, Error error) const override
    {
        switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return call == Call::Create ? Effect::NameTaken : Effect::Unchanged;
        // A program that holds a file open for a moment, such as a virus scanner; access denied
        // is a lasting refusal, not tried again.
        case ERROR_SHARING_VIOLATION:
            return call == Call::Create ? Effect::Unchanged : Effect::Busy;
        case ERROR_ACCESS_DENIED:
            return Effect::Unchanged;
        case ERROR_FILE_NOT_FOUND:
            return call == Call::Replace ? Effect::TargetMissing : Effect::Unchanged;
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            return Effect::Unchanged;
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
            return call == Call::Replace ? Effect::TargetRemoved : Effect::Unknown;
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            return call == Call::Replace ? Effect::TargetRenamed : Effect::Unknown;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_NOT_SAME_DEVICE:
        case ERROR_WRITE_PROTECT:
        case ERROR_DISK_FULL:
            return Effect::Unchanged;
        default:
            return call == Call::Create ? Effect::Unchanged : Effect::Unknown;
        }
    }

    [[nodiscard]] std::string Describe(Error error) const override
    {
        return base::SystemErrorText(error);
    }

    void HoldInterrupts() override { HoldConsoleInterrupts(); }
    void ReleaseInterrupts() override { ReleaseConsoleInterrupts(); }
    [[nodiscard]] bool Interrupted() const override { return ConsoleInterruptCame(); }
    void KeepRunningThroughInterrupts() override { NoteConsoleInterrupts(); }
    [[nodiscard]] std::string LateInterrupt() const override { return NotedConsoleInterrupt(); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
    bool marked_ = false;
};

}  // namespace

std::unique_ptr<ReplacementSteps> SystemReplacementSteps()
{
    return std::make_unique<WindowsReplacementSteps>();
}

}  // namespace cli
