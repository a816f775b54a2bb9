/*
 * Builds the title and the last-resort message as plain strings. The title is walked one UTF-8
 * character at a time, and ToLowerCase maps each after the first through a table of code point
 * runs. For the message, ExceptionClassName first reduces the type's name, and
 * ApplicationErrorText then joins it with the module, address and description.
 */
#include "app/text_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "base/utf8.h"

namespace app {

namespace {

// Every stride-th code point from first to last maps to itself plus delta; with a stride of 2,
// first + 1 stays unchanged.
struct LowercaseRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint32_t stride;
};

// Must stay sorted by first, without overlaps, because the binary search below tests a single run.
constexpr LowercaseRun kLowercaseRuns[] = {
#include "app/lowercase_table.inc"
};

}  // namespace

char32_t ToLowerCase(char32_t c) noexcept
{
    const auto* run =
        std::upper_bound(std::begin(kLowercaseRuns), std::end(kLowercaseRuns), c,
                         [](char32_t v, const LowercaseRun& r) { return v < r.first; });
    if (run == std::begin(kLowercaseRuns)) {
        return c;
    }
    // The search found the first run starting above c, so only the one before it can contain c.
    --run;
    if (c > run->last || (c - run->first) % run->stride != 0) {
        return c;
    }
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + run->delta);
}

std::string ApplicationTitleFromPath(std::string_view path)
{
    if (const auto slash = path.rfind('\\'); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    if (const auto dot = path.find('.'); dot != std::string_view::npos) {
        path = path.substr(0, dot);
    }
    std::string title;
    title.reserve(path.size());
    // An empty name gives length 0, so the loop is skipped and the title is empty.
    const std::size_t firstLength = base::utf8::CharLength(path);
    title.append(path.substr(0, firstLength));
    for (std::size_t i = firstLength; i < path.size();) {
        const std::size_t length = base::utf8::CharLength(path.substr(i));
        const std::string_view character = path.substr(i, length);
        const char32_t c = base::utf8::DecodeChar(character);
        const char32_t lower = c == base::utf8::kNotACodePoint ? c : ToLowerCase(c);
        if (lower == c) {
            title.append(character);  // unchanged, byte for byte, malformed bytes included
        } else {
            base::utf8::AppendChar(lower, title);
        }
        i += length;
    }
    return title;
}

std::string_view ExceptionClassName(std::string_view typeName) noexcept
{
    std::string_view name = typeName;
    if (const auto space = name.rfind(' '); space != std::string_view::npos) {
        name.remove_prefix(space + 1);  // "class X" in MSVC's spelling
        const auto scope = name.rfind("::");
        return scope == std::string_view::npos ? name : name.substr(scope + 2);
    }
    // A nested name is N, its source names, E; std:: is St; each source name is its length in
    // decimal, then itself. Template arguments (I ... E) end the walk at the template's name.
    if (name.starts_with('N')) {
        name.remove_prefix(1);
    }
    if (name.starts_with("St")) {
        name.remove_prefix(2);
    }
    std::string_view last;
    // "N4core12ConvertErrorE" has lost its N here: 4 takes "core", 12 takes "ConvertError", and E
    // ends the walk with the latter in last.
    while (!name.empty() && name[0] >= '1' && name[0] <= '9') {
        std::size_t length = 0;
        std::size_t digits = 0;
        // Stopping once length reaches the size of the remaining name keeps a long digit run from
        // overflowing; the check below then rejects that length.
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' &&
               length < name.size()) {
            length = length * 10 + static_cast<std::size_t>(name[digits] - '0');
            ++digits;
        }
        if (length > name.size() - digits) {
            return typeName;
        }
        last = name.substr(digits, length);
        name.remove_prefix(digits + length);
    }
    // A name with no length prefix, such as "i", comes back whole.
    return last.empty() ? typeName : last;
}

std::string ApplicationErrorText(std::string_view className, std::string_view moduleName,
                                 std::uintptr_t address, std::string_view message)
{
    // Two hex digits per byte: an 8-byte address gives 16 digits, the first taken at shift 60,
    // with leading zeros kept.
    constexpr int kDigits = static_cast<int>(sizeof(std::uintptr_t) * 2);
    std::string text = "Exception ";
    text.append(className).append(" in module ").append(moduleName).append(" at ");
    for (int shift = (kDigits - 1) * 4; shift >= 0; shift -= 4) {
        text.push_back("0123456789ABCDEF"[(address >> shift) & 0xF]);
    }
    text.append(".\n").append(message);
    if (!message.empty() && message.back() != '.') {
        text.push_back('.');
    }
    return text;
}

}  // namespace app
