#include <windows.h>

#include "cli/long_path.h"

namespace cli {

std::wstring ExtendedLengthPath(std::wstring_view path)
{
    const std::wstring terminated(path);
    std::wstring full;
    DWORD size = GetFullPathNameW(terminated.c_str(), 0, nullptr, nullptr);
    // The current directory may change between the two calls, and the full path with it.
    while (size > full.size()) {
        full.resize(size);
        size = GetFullPathNameW(terminated.c_str(), size, full.data(), nullptr);
    }
    full.resize(size);
    return ExtendedLengthForm(path, full);
}

}  // namespace cli
