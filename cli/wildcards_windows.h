#pragma once

#include <string>
#include <string_view>

namespace cli {

// Wildcards in FILE arguments, which Windows shells leave to the program (ExpandFileArgument in
// cli/file_stream.h), matched and ordered as `dir` and Explorer do.

// Whether the file name `name` matches `pattern`, the last component of a FILE argument. `*`
// stands for any run of characters, none included, and `?` for one character; a pattern that
// ends in `.*` also takes the names that what stands before `.*` matches, so that `*.*` is every
// file, with or without an extension, and `README.*` takes README. Letters match in either case,
// as the file system compares names, whatever the user's language: ordinally, with Windows' own
// case table (CompareStringOrdinal). Only the name as shown counts, never the short 8.3 name
// Windows keeps beside it.
[[nodiscard]] bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name);

// Whether Explorer, listing files by name, shows `a` before `b`: digits by the value of the
// number they make (file2 before file10), the rest as the user's language orders it, case aside
// (StrCmpLogicalW); names that this leaves equal, by their code units.
[[nodiscard]] bool ListedBefore(const std::wstring& a, const std::wstring& b);

}  // namespace cli
