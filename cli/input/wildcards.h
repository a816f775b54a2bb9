#pragma once

#include <string>
#include <string_view>

namespace cli {

// Wildcards in FILE arguments, which Windows shells leave to the program (ExpandFileArgument in
// cli/input/input_file.h), matched and ordered as `dir` and Explorer do: Windows only
// (cli/windows/wildcards.cpp), where the system's own calls compare and order names.

// Whether the file name `name` matches `pattern`, the last component of a FILE argument, as
// `dir` takes it. `*` stands for any run of characters, none included, and `?` for one
// character, but for a dot; where the name has a dot or ends, a `?` (and the ones after it)
// stands for nothing, so that `file?.txt` takes file.txt and file2.txt. A `*` just before a dot
// never takes in the name's last dot, and a dot before `?`, `*` or the end of the pattern also
// stands for the end of a name without an extension: `*.` is every name without an extension,
// `*.*` every name, and `README.*` takes README. Letters match in either case, as the file
// system compares names, whatever the user's language: ordinally, with Windows' own case table
// (CompareStringOrdinal). Only the name as shown counts, never the short 8.3 name Windows keeps
// beside it.
[[nodiscard]] bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name);

// Whether Explorer, listing files by name, shows `a` before `b`: digits by the value of the
// number they make (file2 before file10), the rest as the user's language orders it, case aside
// (StrCmpLogicalW); names that this leaves equal, by their code units.
[[nodiscard]] bool ListedBefore(const std::wstring& a, const std::wstring& b);

}  // namespace cli
