#include "cli/system_streams.h"

#include <windows.h>

#include <algorithm>

#include "cli/io_error.h"
#include "cli/windows/io.h"

namespace cli {

SystemSource::~SystemSource()
{
    if (owned_) {
        CloseHandle(handle_);
    }
}

std::size_t SystemSource::Read(std::span<char> buffer)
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

void SystemSink::Write(std::string_view bytes)
{
    const DWORD error = IsMissing(handle_) ? ERROR_INVALID_HANDLE : WriteFully(handle_, bytes);
    if (error != ERROR_SUCCESS) {
        throw IoError(Failure("cannot write", what_, error));
    }
}

StreamOutput::~StreamOutput()
{
    if (open_) {
        CloseHandle(handle_);
    }
}

// Every write has reached the device or pipe by the time WriteFile returns.
void StreamOutput::Commit()
{
    open_ = false;
    CloseHandle(handle_);
}

}  // namespace cli
