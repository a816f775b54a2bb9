#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/utf8.h"

// Character counting over UTF-8 text. One character is one Unicode code point; a byte that does
// not begin a well-formed UTF-8 sequence counts as one character of its own (see base/utf8.h).
namespace core::code_points {

// Byte offset just after the first `count` characters of s, or s.size() when s holds fewer.
// `surrogates` as for base::utf8::CharLength.
[[nodiscard]] inline std::size_t AdvanceChars(
    std::string_view s, std::size_t count,
    base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject) noexcept;

// Number of characters in s.
[[nodiscard]] std::size_t CountChars(std::string_view s) noexcept;

// AdvanceChars for the characters from s[offset] on, with offset on a character boundary: the
// decoding loop behind AdvanceChars' ASCII run.
[[nodiscard]] inline std::size_t AdvanceCharsFrom(std::string_view s, std::size_t offset,
                                                  std::size_t count,
                                                  base::utf8::Surrogates surrogates) noexcept;

// Whether the `size` bytes at p, size <= 8, are all ASCII. Reads only those bytes, and branches
// on `size` alone: in a loop over lines with one position the branches always go the same way,
// whatever the lines hold.
[[nodiscard]] inline bool IsAscii(const char* p, std::size_t size) noexcept
{
    if (size >= 4) {
        // Two words that overlap when size < 8.
        std::uint32_t front = 0;
        std::uint32_t back = 0;
        std::memcpy(&front, p, sizeof front);
        std::memcpy(&back, p + size - 4, sizeof back);
        return ((front | back) & 0x80808080U) == 0;
    }
    if (size == 0) {
        return true;
    }
    const auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    return ((byte(0) | byte(size / 2) | byte(size - 1)) & 0x80) == 0;
}

// Inline because it runs once per line: positions mostly fall within a run of ASCII at the start
// of a line, which takes a word compare rather than a call and a loop per character.
inline std::size_t AdvanceChars(std::string_view s, std::size_t count,
                                base::utf8::Surrogates surrogates) noexcept
{
    // Every character takes at least one byte, so asking for as many characters as there are
    // bytes reaches the end: a position past the end of a long line costs nothing.
    if (count >= s.size()) {
        return s.size();
    }
    // From here the first `count` bytes are all in s.
    std::size_t ascii = 0;
    while (count - ascii > 8 && IsAscii(s.data() + ascii, 8)) {
        ascii += 8;
    }
    if (count - ascii <= 8 && IsAscii(s.data() + ascii, count - ascii)) {
        return count;
    }
    return AdvanceCharsFrom(s, ascii, count - ascii, surrogates);
}

inline std::size_t AdvanceCharsFrom(std::string_view s, std::size_t offset, std::size_t count,
                                    base::utf8::Surrogates surrogates) noexcept
{
    // As above, count >= the bytes left means the end.
    while (count != 0 && count < s.size() - offset) {
        const auto lead = static_cast<unsigned char>(s[offset]);
        // ASCII and two-byte characters inline; count < bytes left, so a second byte is there.
        if (lead < 0x80) {
            offset += 1;
        } else if (lead >= 0xC2 && lead <= 0xDF &&
                   (static_cast<unsigned char>(s[offset + 1]) & 0xC0) == 0x80) {
            offset += 2;
        } else {
            offset += base::utf8::CharLength(s.substr(offset), surrogates);
        }
        --count;
    }
    return count == 0 ? offset : s.size();
}

}  // namespace core::code_points
