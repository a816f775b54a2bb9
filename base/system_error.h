#pragma once

#include <windows.h>

#include <string>

namespace base {

// Windows' own description of an error code, in the user's language, as UTF-8 and without the
// trailing full stop and line break; "system error <code>" when Windows has none.
[[nodiscard]] std::string SystemErrorText(DWORD code);

}  // namespace base
