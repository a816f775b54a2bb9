#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace core {

// Whether a byte is printable ASCII, space to tilde: a character of its own under every counting
// rule, which no mark or joiner that follows it can take into the character before it.
[[nodiscard]] constexpr bool IsPrintableAscii(unsigned char byte) noexcept
{
    return byte >= 0x20 && byte < 0x7F;
}

// Length of the run of printable ASCII at p, at most `most`; reads only the `most` bytes at p.
// Eight bytes at a time, and a run shorter than eight in one step, so that the usual positions
// near the start of a line cost a word compare rather than a loop.
[[nodiscard]] inline std::size_t PrintableAsciiRun(const char* p, std::size_t most) noexcept
{
    constexpr std::uint64_t kEachByte = 0x0101010101010101U;
    constexpr std::uint64_t kTopBits = kEachByte * 0x80;
    // For bytes below 0x80 no sum below carries into the next byte: + 0x60 sets the top bit from
    // 0x20 up, + 0x01 only for 0x7F.
    const auto printable = [](std::uint64_t word) {
        return (word & kTopBits) == 0 && ((word + kEachByte * 0x60) & kTopBits) == kTopBits &&
               ((word + kEachByte) & kTopBits) == 0;
    };
    const auto load = [](const char* q, std::size_t size) {
        std::uint64_t word = 0;
        std::memcpy(&word, q, size);
        return word;
    };
    std::size_t run = 0;
    while (most - run >= 8 && printable(load(p + run, 8))) {
        run += 8;
    }
    const std::size_t tail = most - run;
    if (tail < 8) {
        // The tail in one word, its missing bytes spaces: two loads that overlap for 4 to 7
        // bytes, and for 1 to 3 the first, middle and last byte, which are all of them.
        const char* const q = p + run;
        std::uint64_t word = kEachByte * ' ';
        if (tail >= 4) {
            word = load(q, 4) << 32 | load(q + tail - 4, 4);
        } else if (tail != 0) {
            word = (word << 24) | load(q, 1) | load(q + tail / 2, 1) << 8 |
                   load(q + tail - 1, 1) << 16;
        }
        if (printable(word)) {
            return most;
        }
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

}  // namespace core
