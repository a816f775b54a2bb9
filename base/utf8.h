#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The program's one UTF-8 decoder and encoder. A byte that does not begin a well-formed
// sequence stands alone as one character of its own, so that any byte string can be walked
// and split without losing or altering a byte.
namespace base::utf8 {

// How the 3-byte forms of U+D800..U+DFFF are taken. Strict UTF-8 has no surrogates, so each of
// their bytes stands alone; text that went through a window may carry an unpaired UTF-16
// surrogate, which the wide-text conversion keeps in that form so that it comes back as it was.
enum class Surrogates { Reject, Accept };

// Byte length of the character that starts at s[0] (1 to 4); 0 only for an empty s.
[[nodiscard]] std::size_t CharLength(std::string_view s,
                                     Surrogates surrogates = Surrogates::Reject) noexcept;

// The code point of one character as CharLength delimits it, or kNotACodePoint for a byte that
// stands alone because it begins no well-formed sequence.
inline constexpr char32_t kNotACodePoint = 0xFFFFFFFFu;
[[nodiscard]] char32_t DecodeChar(std::string_view character) noexcept;

// Appends the UTF-8 form of code point c (at most U+10FFFF; a surrogate gets its 3-byte form).
inline void AppendChar(char32_t c, std::string& out)
{
    const auto put = [&out](char32_t v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

namespace detail {

[[nodiscard]] constexpr bool InRange(unsigned char byte, unsigned char low,
                                     unsigned char high) noexcept
{
    return low <= byte && byte <= high;
}

[[nodiscard]] constexpr bool IsContinuation(unsigned char byte) noexcept
{
    return InRange(byte, 0x80, 0xBF);
}

[[nodiscard]] inline unsigned char ByteAt(std::string_view s, std::size_t i) noexcept
{
    return static_cast<unsigned char>(s[i]);
}

}  // namespace detail

// CharLength and DecodeChar are inline: they run for each character of the walks over every
// line.
inline std::size_t CharLength(std::string_view s, Surrogates surrogates) noexcept
{
    if (s.empty()) {
        return 0;
    }
    const unsigned char lead = detail::ByteAt(s, 0);
    if (lead < 0x80) {
        return 1;
    }
    // The second byte's range depends on the lead byte: that is what excludes overlong forms,
    // surrogates (ED A0..BF) and code points above U+10FFFF (F4 90..BF). Anything that is not a
    // whole well-formed sequence leaves the lead byte to stand alone.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (detail::InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (detail::InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED && surrogates == Surrogates::Reject) {
            high = 0x9F;
        }
    } else if (detail::InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 1;
    }
    if (s.size() < length || !detail::InRange(detail::ByteAt(s, 1), low, high)) {
        return 1;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!detail::IsContinuation(detail::ByteAt(s, i))) {
            return 1;
        }
    }
    return length;
}

inline char32_t DecodeChar(std::string_view character) noexcept
{
    const auto b = [&](std::size_t i) { return char32_t{detail::ByteAt(character, i)}; };
    switch (character.size()) {
    case 1:
        return b(0) < 0x80 ? b(0) : kNotACodePoint;
    case 2:
        return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    case 3:
        return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    case 4:
        return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
               (b(3) & 0x3Fu);
    default:
        return kNotACodePoint;
    }
}

}  // namespace base::utf8
