#pragma once

// The one UTF-16 surrogate codec, for the window's text and for UTF-16 files alike.
namespace base {

[[nodiscard]] constexpr bool IsHighSurrogate(char32_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

[[nodiscard]] constexpr bool IsLowSurrogate(char32_t unit) noexcept
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point of a high surrogate followed by a low one.
[[nodiscard]] constexpr char32_t CombineSurrogates(char32_t high, char32_t low) noexcept
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Puts the UTF-16 units of c (at most U+10FFFF) through put(char32_t unit): a pair above U+FFFF,
// else c itself, a lone surrogate included.
template <class Put>
constexpr void PutUtf16(char32_t c, Put&& put)
{
    if (c >= 0x10000) {
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        put(c);
    }
}

}  // namespace base
