#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// SSE2 is always there on x86_64 and is the default of MSVC for 32-bit x86; other targets, such
// as MinGW i686 without -msse2, take the portable code.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP == 2)
#define MORVELIN_CRLF_SSE2 1
#include <emmintrin.h>
#endif

// Finding the CR LF pairs that break lines, or the LFs, 64 bytes at a time, as one bit per byte:
// a caller walks the breaks of a block by counting trailing zeros instead of searching once per
// line.
namespace core::crlf {

inline constexpr std::size_t kBlock = 64;

// Bit k set when a CR LF starts at text[start + k], for k < 64; start < text.size().
[[nodiscard]] inline std::uint64_t BlockBreaks(std::string_view text, std::size_t start) noexcept;

// Bit k set when p[k] is LF, for k < 64; reads p[0..63].
[[nodiscard]] inline std::uint64_t LineFeeds(const char* p) noexcept;

// Number of CR LF pairs in text.
[[nodiscard]] std::size_t CountBreaks(std::string_view text) noexcept;

// Number of LFs in text.
[[nodiscard]] std::size_t CountLineFeeds(std::string_view text) noexcept;

struct BreakCounts {
    std::size_t all;
    // Those followed at once by another, that is the empty lines but a first one.
    std::size_t doubled;
};

// CountBreaks, and the doubled ones, in one pass.
[[nodiscard]] BreakCounts CountBreaksAndDoubles(std::string_view text) noexcept;

// BlockBreaks for a block that holds the last byte of the text, where a whole-block read would
// run past its end.
[[nodiscard]] std::uint64_t TailBreaks(std::string_view text, std::size_t start) noexcept;

// The 64-byte steps in plain 64-bit arithmetic. Built on every target, not only where SSE2 is
// missing, so that the tests can hold them against the SSE2 ones.
namespace portable {

static_assert(std::endian::native == std::endian::little,
              "the search reads eight bytes at a time as a little-endian word");

[[nodiscard]] inline std::uint64_t Load8(const char* p) noexcept
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Each byte of the result is 0x80 where that byte of v is zero, else 0.
[[nodiscard]] constexpr std::uint64_t ZeroBytes(std::uint64_t v) noexcept
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// Gathers the top bit of each byte into one byte.
[[nodiscard]] constexpr std::uint64_t TopBits(std::uint64_t bytes) noexcept
{
    return ((bytes >> 7) * 0x0102040810204080U) >> 56;
}

// Bit k set when a CR LF starts at p[k], for k < 64; reads p[0..64].
[[nodiscard]] inline std::uint64_t Breaks64(const char* p) noexcept
{
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kBlock; k += 8) {
        mask |= TopBits(ZeroBytes(Load8(p + k) ^ 0x0D0D0D0D0D0D0D0DU) &
                        ZeroBytes(Load8(p + k + 1) ^ 0x0A0A0A0A0A0A0A0AU))
                << k;
    }
    return mask;
}

// Bit k set when p[k] is LF, for k < 64; reads p[0..63].
[[nodiscard]] inline std::uint64_t LineFeeds64(const char* p) noexcept
{
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kBlock; k += 8) {
        mask |= TopBits(ZeroBytes(Load8(p + k) ^ 0x0A0A0A0A0A0A0A0AU)) << k;
    }
    return mask;
}

}  // namespace portable

#ifdef MORVELIN_CRLF_SSE2

namespace sse2 {

[[nodiscard]] inline __m128i Load16(const char* p) noexcept
{
    __m128i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[nodiscard]] inline std::uint64_t Bits16(__m128i found) noexcept
{
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)));
}

// As the portable ones.
[[nodiscard]] inline std::uint64_t Breaks64(const char* p) noexcept
{
    const auto breaks16 = [](const char* q) {
        return Bits16(_mm_and_si128(_mm_cmpeq_epi8(Load16(q), _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(Load16(q + 1), _mm_set1_epi8('\n'))));
    };
    return breaks16(p) | breaks16(p + 16) << 16 | breaks16(p + 32) << 32 | breaks16(p + 48) << 48;
}

[[nodiscard]] inline std::uint64_t LineFeeds64(const char* p) noexcept
{
    const auto feeds16 = [](const char* q) {
        return Bits16(_mm_cmpeq_epi8(Load16(q), _mm_set1_epi8('\n')));
    };
    return feeds16(p) | feeds16(p + 16) << 16 | feeds16(p + 32) << 32 | feeds16(p + 48) << 48;
}

}  // namespace sse2

namespace fastest = sse2;
#else
namespace fastest = portable;
#endif

inline std::uint64_t BlockBreaks(std::string_view text, std::size_t start) noexcept
{
    if (text.size() - start <= kBlock) {
        return TailBreaks(text, start);
    }
    return fastest::Breaks64(text.data() + start);
}

inline std::uint64_t LineFeeds(const char* p) noexcept { return fastest::LineFeeds64(p); }

}  // namespace core::crlf
