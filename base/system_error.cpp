/*
 * Asks Windows for an error's description, trims its end and converts it to UTF-8, falling back to
 * the code number.
 */
#include "base/system_error.h"

#include "base/wide_text.h"

namespace base {

std::string SystemErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
    // FormatMessageW allocated this buffer, so it is released once copied; LocalFree ignores the
    // null left by a failed call.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(code);
    }
    return ToUtf8(text);
}

}  // namespace base
