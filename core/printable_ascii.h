#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// For the walks that run once per line: their fast paths are worth a call only when inlined into
// the loop over lines, and their size puts compilers off doing it by themselves.
#if defined(__GNUC__) || defined(__clang__)
#define MORVELIN_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define MORVELIN_ALWAYS_INLINE inline
#endif

namespace core {

// Whether a byte is printable ASCII, space to tilde: a character of its own under every counting
// rule, which no mark or joiner that follows it can take into the character before it.
[[nodiscard]] constexpr bool IsPrintableAscii(unsigned char byte) noexcept
{
    return byte >= 0x20 && byte < 0x7F;
}

namespace detail {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101U;

[[nodiscard]] inline std::uint64_t LoadWord(const char* p, std::size_t size) noexcept
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, size);
    return word;
}

// Whether all eight bytes of a word are printable ASCII. A byte's top bit is set in the sum
// below when it is 0x80 or more, below 0x20, or 0x7F; only a byte already flagged carries into
// the next, so whether any is flagged is exact.
[[nodiscard]] constexpr bool IsPrintableWord(std::uint64_t word) noexcept
{
    return ((word | ~(word + kEachByte * 0x60) | (word + kEachByte)) & (kEachByte * 0x80)) == 0;
}

// The `size` bytes at q, size < 8, in one word whose other bytes are spaces: two loads that
// overlap for 4 to 7 bytes, and for 1 to 3 the first, middle and last byte, which are all of
// them. Branches on `size` alone, which in a loop over lines with one position always go the
// same way.
[[nodiscard]] inline std::uint64_t ShortWord(const char* q, std::size_t size) noexcept
{
    if (size >= 4) {
        return LoadWord(q, 4) << 32 | LoadWord(q + size - 4, 4);
    }
    if (size == 0) {
        return kEachByte * ' ';
    }
    return (kEachByte * ' ') << 24 | LoadWord(q, 1) | LoadWord(q + size / 2, 1) << 8 |
           LoadWord(q + size - 1, 1) << 16;
}

}  // namespace detail

// Whether the `size` bytes at p are all printable ASCII (kPrintableOnly), or all ASCII; reads
// only those bytes. Code points take any ASCII byte whole, clusters printable ones.
template <bool kPrintableOnly = true>
[[nodiscard]] inline bool IsPrintableAscii(const char* p, std::size_t size) noexcept
{
    const auto takes = [](std::uint64_t word) {
        if constexpr (kPrintableOnly) {
            return detail::IsPrintableWord(word);
        } else {
            return (word & (detail::kEachByte * 0x80)) == 0;
        }
    };
    std::size_t at = 0;
    for (; size - at >= 8; at += 8) {
        if (!takes(detail::LoadWord(p + at, 8))) {
            return false;
        }
    }
    if constexpr (kPrintableOnly) {
        return takes(detail::ShortWord(p + at, size - at));
    } else {
        // Only the top bits count, wherever each byte lands: the short word's bytes OR-ed.
        const char* const q = p + at;
        const std::size_t rest = size - at;
        if (rest >= 4) {
            return ((detail::LoadWord(q, 4) | detail::LoadWord(q + rest - 4, 4)) & 0x80808080U) ==
                   0;
        }
        return rest == 0 ||
               ((static_cast<unsigned char>(q[0]) | static_cast<unsigned char>(q[rest / 2]) |
                 static_cast<unsigned char>(q[rest - 1])) &
                0x80U) == 0;
    }
}

// Length of the run of printable ASCII at p, at most `most`; reads only the `most` bytes at p.
// Eight bytes at a time, as IsPrintableAscii, then byte by byte.
[[nodiscard]] inline std::size_t PrintableAsciiRun(const char* p, std::size_t most) noexcept
{
    std::size_t run = 0;
    while (most - run >= 8 && detail::IsPrintableWord(detail::LoadWord(p + run, 8))) {
        run += 8;
    }
    if (most - run < 8 && detail::IsPrintableWord(detail::ShortWord(p + run, most - run))) {
        return most;
    }
    while (run < most && IsPrintableAscii(static_cast<unsigned char>(p[run]))) {
        ++run;
    }
    return run;
}

// Where a walk over the characters of a line stopped.
struct WalkStop {
    // The start of the character sought when `found`; else where the walk stopped: the end of
    // the line, or the first character that begins at or past the limit it was given.
    std::size_t offset;
    bool found;
};

// Whether a walk with `count` characters to pass and one more to find, from `offset`, runs past
// the end of the line: when the line ends at s.size() (limit == s.size()), fewer bytes left than
// that, for every character takes at least one.
[[nodiscard]] constexpr bool RunsPastLineEnd(std::string_view s, std::size_t offset,
                                             std::size_t limit, std::size_t count) noexcept
{
    return limit == s.size() && count >= s.size() - offset;
}

}  // namespace core
