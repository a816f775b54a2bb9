#include "cli/wildcards_windows.h"

#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "base/system_error.h"
#include "base/wide_text.h"
#include "cli/directory_names.h"
#include "cli/file_stream.h"
#include "cli/long_path.h"
#include "cli/shown_text.h"

namespace cli {

namespace {

// A character is one code unit, or a surrogate pair.
[[nodiscard]] std::size_t CharacterLength(std::wstring_view text, std::size_t at) noexcept
{
    const bool pair = at + 1 < text.size() && base::IsHighSurrogate(text[at]) &&
                      base::IsLowSurrogate(text[at + 1]);
    return pair ? 2 : 1;
}

[[nodiscard]] bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// `*` and `?` alone. A `*` takes as little as it can; when what follows it fails to match, the
// latest `*` takes one character more and matching goes on from there, which finds a match if
// there is one without going back to any earlier `*`.
[[nodiscard]] bool MatchesStarsAndMarks(std::wstring_view pattern, std::wstring_view name)
{
    constexpr std::size_t kNone = std::wstring_view::npos;
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t afterStar = kNone;
    std::size_t starTakesUpTo = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            afterStar = ++p;
            starTakesUpTo = n;
            continue;
        }
        const std::size_t length = CharacterLength(name, n);
        if (p < pattern.size() && pattern[p] == L'?') {
            ++p;
            n += length;
            continue;
        }
        const std::size_t patternLength = p < pattern.size() ? CharacterLength(pattern, p) : 0;
        if (patternLength != 0 &&
            SameIgnoringCase(pattern.substr(p, patternLength), name.substr(n, length))) {
            p += patternLength;
            n += length;
            continue;
        }
        if (afterStar == kNone) {
            return false;
        }
        starTakesUpTo += CharacterLength(name, starTakesUpTo);
        n = starTakesUpTo;
        p = afterStar;
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name)
{
    if (MatchesStarsAndMarks(pattern, name)) {
        return true;
    }
    constexpr std::wstring_view kAnyExtension = L".*";
    return pattern.ends_with(kAnyExtension) &&
           MatchesStarsAndMarks(pattern.substr(0, pattern.size() - kAnyExtension.size()), name);
}

bool ListedBefore(const std::wstring& a, const std::wstring& b)
{
    const int order = StrCmpLogicalW(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
}

std::vector<std::string> ExpandFileArgument(const std::string& argument)
{
    if (argument.find_first_of("*?") == std::string::npos) {
        return {argument};
    }
    const std::string prefix = DirectoryPrefix(argument);
    const std::wstring directory = base::ToWide(prefix);
    const std::wstring namePattern = base::ToWide(std::string_view(argument).substr(prefix.size()));

    // Every name in the directory, each matched here: the system's own matching would also take
    // a name whose short 8.3 form matches (*.txt would find "notes.txt1" as NOTES~1.TXT).
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW(ExtendedLengthPath(directory + L"*").c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            throw IoError("cannot open " + Quoted(argument) + ": " + base::SystemErrorText(error));
        }
    }
    // Hidden and system files (desktop.ini, Thumbs.db) are left out, as dir and Explorer leave
    // them out; named without a wildcard, they are read.
    constexpr DWORD kLeftOut =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    std::vector<std::wstring> names;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & kLeftOut) == 0 &&
                MatchesWildcard(namePattern, found.cFileName)) {
                names.emplace_back(found.cFileName);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (names.empty()) {
        throw IoError("no file matches " + Quoted(argument));
    }
    std::sort(names.begin(), names.end(), ListedBefore);
    std::vector<std::string> expanded;
    expanded.reserve(names.size());
    for (const std::wstring& each : names) {
        expanded.push_back(base::ToUtf8(directory + each));
    }
    return expanded;
}

}  // namespace cli
