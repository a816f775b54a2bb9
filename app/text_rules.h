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

// The unqualified name of a class as std::type_info::name() spells it: GCC's and Clang's mangled
// form ("N4core12ConvertErrorE", "St9bad_alloc") or MSVC's "class core::ConvertError". Read
// without the runtime's demangler, which would be a ninth of the window program's size for this
// one name; a name it cannot read is given as it is.
[[nodiscard]] std::string_view ExceptionClassName(std::string_view typeName) noexcept;

// The text of the last-resort box shown when the program fails before its message loop runs:
// "Exception <class> in module <module> at <address>." and, on a second line, the message with
// a full stop added unless it is empty or already ends in one.
[[nodiscard]] std::string ApplicationErrorText(std::string_view className,
                                               std::string_view moduleName, std::uintptr_t address,
                                               std::string_view message);

}  // namespace app
