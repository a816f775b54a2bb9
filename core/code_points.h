#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/utf8.h"
#include "core/printable_ascii.h"

// Character counting over UTF-8 text. One character is one Unicode code point; a byte that does
// not begin a well-formed UTF-8 sequence counts as one character of its own (see base/utf8.h).
namespace core::code_points {

// The one walk over the code points of a line, for a line held whole and for one handed over in
// pieces alike. A code point is judged by its own bytes, so the walk carries nothing from one
// piece into the next but the count; it is a class for the same use as grapheme::Walker.
class Walker {
public:
    // As grapheme::Walker::Walk, for code points.
    [[nodiscard]] static WalkStop Walk(std::string_view s, std::size_t offset, std::size_t limit,
                                       std::size_t& count,
                                       base::utf8::Surrogates surrogates) noexcept;
};

// Byte offset just after the first `count` characters of s, or s.size() when s holds fewer.
// `surrogates` as for base::utf8::CharLength.
[[nodiscard]] inline std::size_t AdvanceChars(
    std::string_view s, std::size_t count,
    base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject) noexcept
{
    return Walker::Walk(s, 0, s.size(), count, surrogates).offset;
}

// Inline because it runs once per line: positions mostly fall within a run of ASCII at the start
// of a line, which takes a word compare rather than a call and a loop per character.
MORVELIN_ALWAYS_INLINE WalkStop Walker::Walk(std::string_view s, std::size_t offset,
                                             std::size_t limit, std::size_t& count,
                                             base::utf8::Surrogates surrogates) noexcept
{
    const bool lineEnds = limit == s.size();
    // A position past the end of a long line costs nothing.
    if (RunsPastLineEnd(s, offset, limit, count)) {
        return {s.size(), false};
    }
    // The usual position: within a run of ASCII in front.
    if (count < limit - offset && IsPrintableAscii<false>(s.data() + offset, count)) {
        offset += count;
        count = 0;
        return {offset, true};
    }
    while (count != 0 && (lineEnds ? count < s.size() - offset : offset < limit)) {
        const auto lead = static_cast<unsigned char>(s[offset]);
        std::size_t length = 1;
        // In a line that ends at s.size(), count < the bytes left puts a second byte there.
        if (lead >= 0xC2 && lead <= 0xDF && (lineEnds || offset + 1 < s.size()) &&
            (static_cast<unsigned char>(s[offset + 1]) & 0xC0) == 0x80) {
            length = 2;
        } else if (lead >= 0x80) {
            length = base::utf8::CharLength(s.substr(offset), surrogates);
        }
        offset += length;
        --count;
    }
    if (lineEnds) {
        return count == 0 ? WalkStop{offset, true} : WalkStop{s.size(), false};
    }
    return {offset, count == 0 && offset < limit};
}

}  // namespace core::code_points
