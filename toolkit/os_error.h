#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace toolkit {

// A failed Win32 call. The message is "<what>: <system text>" in UTF-8, the system text being
// Windows' own wording for the error code in the user's language.
class EOSError : public std::runtime_error {
public:
    EOSError(std::string_view what, DWORD code);
};

// Throws EOSError for GetLastError() when `ok` is false; returns `value` otherwise.
template <class T>
T CheckWin32(T value, std::string_view what)
{
    if (!value) {
        throw EOSError(what, GetLastError());
    }
    return value;
}

}  // namespace toolkit
