#pragma once

#include <string>
#include <string_view>

namespace cli {

// Paths of any length on Windows. A path as people write it (C:\data\list.txt, ..\list.txt,
// \\server\share\list.txt) is limited to MAX_PATH, 260 characters, unless the system has long
// paths enabled; the same path written in full after \\?\ has no such limit on any Windows.

// The \\?\ form of `path`, given `fullPath`, what GetFullPathNameW makes of it: the full path
// after \\?\, a UNC path \\server\share\… as \\?\UNC\server\share\…. The full path comes first
// because \\?\ turns off the resolving of `.`, `..`, `/` and trailing dots and spaces that
// Windows does for the other forms. A path already in the \\?\ or \\.\ form, or one that Windows
// takes for a device (CON, NUL, COM1; the full path is then \\.\CON), is returned as it is, and so
// is one without a full path (an empty `fullPath`).
[[nodiscard]] std::wstring ExtendedLengthForm(std::wstring_view path, std::wstring_view fullPath);

#ifdef _WIN32
// ExtendedLengthForm of `path` and what GetFullPathNameW makes of it: the path to hand to a
// Windows call that takes a file name.
[[nodiscard]] std::wstring ExtendedLengthPath(std::wstring_view path);
#endif

}  // namespace cli
