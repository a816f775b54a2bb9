#pragma once

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace cli {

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
