#include "cli/input/wildcards.h"

#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/system_error.h"
#include "base/wide_text.h"
#include "cli/directory_names.h"
#include "cli/input/input_file.h"
#include "cli/io_error.h"
#include "cli/long_path.h"
#include "cli/output/temporary_name.h"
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

// A pattern as Windows reads it for `dir`: each `?` may match nothing where the name has a dot
// or has ended; a `*` before a dot never takes in the name's last dot; and a dot before `?`, `*`
// or the pattern's end may also match the end of a name without an extension.
enum class Token { Literal, Star, StarBeforeDot, Question, Dot };

struct Element {
    Token token;
    std::wstring_view literal;
};

[[nodiscard]] std::vector<Element> Elements(std::wstring_view pattern)
{
    std::vector<Element> elements;
    for (std::size_t at = 0; at < pattern.size();) {
        const wchar_t c = pattern[at];
        const wchar_t next = at + 1 < pattern.size() ? pattern[at + 1] : L'\0';
        if (c == L'?') {
            elements.push_back({Token::Question, {}});
        } else if (c == L'*') {
            elements.push_back({next == L'.' ? Token::StarBeforeDot : Token::Star, {}});
        } else if (c == L'.' && (next == L'?' || next == L'*' || next == L'\0')) {
            elements.push_back({Token::Dot, {}});
        } else {
            const std::size_t length = CharacterLength(pattern, at);
            elements.push_back({Token::Literal, pattern.substr(at, length)});
            at += length;
            continue;
        }
        ++at;
    }
    return elements;
}

// Whether elements[e...] match name[n...], remembered in `known_` ('1' no, '2' yes): each
// `*` may take any run of characters, and trying every run would take time that grows with the
// power of their number.
class Matcher {
public:
    Matcher(std::vector<Element> elements, std::wstring_view name)
        : elements_(std::move(elements)),
          name_(name),
          lastDot_(name.rfind(L'.')),
          known_((elements_.size() + 1) * (name.size() + 1), '\0')
    {
    }

    [[nodiscard]] bool Matches(std::size_t e, std::size_t n)
    {
        char& known = known_[e * (name_.size() + 1) + n];
        if (known == '\0') {
            known = Decide(e, n) ? '2' : '1';
        }
        return known == '2';
    }

private:
    [[nodiscard]] bool Decide(std::size_t e, std::size_t n)
    {
        const bool atEnd = n == name_.size();
        if (e == elements_.size()) {
            return atEnd;
        }
        const std::size_t length = atEnd ? 0 : CharacterLength(name_, n);
        switch (elements_[e].token) {
        case Token::Literal:
            return !atEnd && SameIgnoringCase(elements_[e].literal, name_.substr(n, length)) &&
                   Matches(e + 1, n + length);
        case Token::Star:
            return Matches(e + 1, n) || (!atEnd && Matches(e, n + length));
        case Token::StarBeforeDot:
            return Matches(e + 1, n) || (!atEnd && n != lastDot_ && Matches(e, n + length));
        case Token::Question:
            if (atEnd || name_[n] == L'.') {
                std::size_t after = e;
                while (after < elements_.size() && elements_[after].token == Token::Question) {
                    ++after;
                }
                return Matches(after, n);
            }
            return Matches(e + 1, n + length);
        case Token::Dot:
            return atEnd ? Matches(e + 1, n) : name_[n] == L'.' && Matches(e + 1, n + 1);
        }
        return false;
    }

    std::vector<Element> elements_;
    std::wstring_view name_;
    std::size_t lastDot_;
    // A string rather than a vector of char: never without storage, which GCC cannot tell of a
    // vector when it inlines this.
    std::string known_;
};

}  // namespace

bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name)
{
    return Matcher(Elements(pattern), name).Matches(0, 0);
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
    // them out, and so are the files -o writes, which one that was ended may have left; named
    // without a wildcard, they are read.
    constexpr DWORD kLeftOut =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    std::vector<std::wstring> names;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & kLeftOut) == 0 &&
                MatchesWildcard(namePattern, found.cFileName) &&
                !IsTemporaryName(base::ToUtf8(found.cFileName))) {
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
