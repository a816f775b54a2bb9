#pragma once

#include <string>

namespace cli {

// The directory part of a path as written, with the separators of the system the program runs
// on (on Windows also a drive's colon): nothing of the file system is asked.

// What a name in the directory of `path` is put after: the directory and its separator, or
// nothing for a name in the current directory.
[[nodiscard]] std::string DirectoryPrefix(const std::string& path);

// The directory as a person names it, from a DirectoryPrefix: without the separator after it,
// but for a root ("/", "C:\") or a drive ("C:"); "." for the current directory.
[[nodiscard]] std::string DirectoryNamed(const std::string& prefix);

}  // namespace cli
