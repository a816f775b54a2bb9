#pragma once

#include <windows.h>

namespace ui {

// The interface is Russian. Where the ANSI code page of Windows is not Cyrillic, the default
// character set would pick a variant of the window font without Cyrillic letters and turn
// every caption into gibberish; there the font asks for them explicitly.
inline BYTE InterfaceCharset() noexcept
{
    constexpr UINT kCyrillicCodePage = 1251;
    return GetACP() == kCyrillicCodePage ? DEFAULT_CHARSET : RUSSIAN_CHARSET;
}

}  // namespace ui
