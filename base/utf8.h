#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The program's one UTF-8 decoder and encoder. A byte that does not begin a well-formed
// sequence stands alone as one character of its own, so that any byte string can be walked
// and split without losing or altering a byte.
namespace utf8 {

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

}  // namespace utf8
