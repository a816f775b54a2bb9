#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/system_error.h"

namespace cli {

// "`action` `what`: " and the system's words for `error`.
[[nodiscard]] inline std::string Failure(std::string_view action, std::string_view what,
                                         DWORD error)
{
    return std::string(action) + " " + std::string(what) + ": " + base::SystemErrorText(error);
}

// Whether `handle` stands for no stream: a process started without one has none.
[[nodiscard]] inline bool IsMissing(HANDLE handle) noexcept
{
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// ReadFile and WriteFile count in DWORD; a bounded chunk also keeps 32-bit builds within it.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Writes all of `bytes`: ERROR_SUCCESS, or the error of the write that failed.
[[nodiscard]] inline DWORD WriteFully(HANDLE handle, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return GetLastError();
        }
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

}  // namespace cli
