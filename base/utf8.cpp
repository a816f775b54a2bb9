#include "base/utf8.h"

namespace utf8 {

namespace {

[[nodiscard]] constexpr bool InRange(unsigned char byte, unsigned char low,
                                     unsigned char high) noexcept
{
    return low <= byte && byte <= high;
}

[[nodiscard]] constexpr bool IsContinuation(unsigned char byte) noexcept
{
    return InRange(byte, 0x80, 0xBF);
}

[[nodiscard]] unsigned char ByteAt(std::string_view s, std::size_t i) noexcept
{
    return static_cast<unsigned char>(s[i]);
}

}  // namespace

std::size_t CharLength(std::string_view s, Surrogates surrogates) noexcept
{
    if (s.empty()) {
        return 0;
    }
    const unsigned char lead = ByteAt(s, 0);
    if (lead < 0x80) {
        return 1;
    }
    // The second byte's range depends on the lead byte: that is what excludes overlong forms,
    // surrogates (ED A0..BF) and code points above U+10FFFF (F4 90..BF). Anything that is not a
    // whole well-formed sequence leaves the lead byte to stand alone.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED && surrogates == Surrogates::Reject) {
            high = 0x9F;
        }
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 1;
    }
    if (s.size() < length || !InRange(ByteAt(s, 1), low, high)) {
        return 1;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(ByteAt(s, i))) {
            return 1;
        }
    }
    return length;
}

char32_t DecodeChar(std::string_view character) noexcept
{
    const auto b = [&](std::size_t i) { return char32_t{ByteAt(character, i)}; };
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

}  // namespace utf8
