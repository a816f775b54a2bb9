#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/error_box_text.h"

namespace app {

// The two text rules of the application shell, ErrorBoxText (app/error_box_text.h) and the
// title's, and what the title's takes. Plain functions of UTF-8 text, with no window behind them.

// The application title from the full path of the executable: the file name after the last
// backslash, cut at its first full stop, with every character after the first in lower case
// (Unicode simple case mapping). "C:\Tools\MyTool.exe" gives "Mytool".
[[nodiscard]] std::string ApplicationTitleFromPath(std::string_view path);

// The simple lower-case mapping of one code point.
[[nodiscard]] char32_t ToLowerCase(char32_t c) noexcept;

// The text of the last-resort box shown when the program fails before its message loop runs:
// "Exception <class> in module <module> at <address>." and, on a second line, the message with
// a full stop added unless it is empty or already ends in one.
[[nodiscard]] std::string ApplicationErrorText(std::string_view className,
                                               std::string_view moduleName, std::uintptr_t address,
                                               std::string_view message);

}  // namespace app
