#include "core/crlf_scan.h"

#include <algorithm>
#include <bit>

namespace core::crlf {

std::uint64_t TailBreaks(std::string_view text, std::size_t start) noexcept
{
    std::uint64_t mask = 0;
    const char* p = text.data() + start;
    for (std::size_t k = 0; start + k + 1 < text.size(); ++k) {
        if (p[k] == '\r' && p[k + 1] == '\n') {
            mask |= std::uint64_t{1} << k;
        }
    }
    return mask;
}

namespace {

#ifdef MORVELIN_CRLF_SSE2
// The sum of the 16 bytes of a tally.
[[nodiscard]] std::size_t SumBytes(__m128i tally) noexcept
{
    const __m128i sums = _mm_sad_epu8(tally, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

// CR LF pairs in text, and with kDoubles those that another follows at once.
template <bool kDoubles>
[[nodiscard]] BreakCounts Count(std::string_view text) noexcept
{
    const char* const p = text.data();
    const std::size_t n = text.size();
    const auto pairAt = [p, n](std::size_t i) {
        return n - i >= 2 && p[i] == '\r' && p[i + 1] == '\n';
    };
    BreakCounts counts{0, 0};
    std::size_t i = 0;
#ifdef MORVELIN_CRLF_SSE2
    // 16 places at a time, each of which reads up to `lookahead` bytes past itself. A round adds
    // at most 1 to every byte of a tally, so 255 rounds cannot overflow it.
    constexpr std::size_t lookahead = kDoubles ? 3 : 1;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (n - i >= 16 + lookahead) {
        const std::size_t rounds = std::min<std::size_t>((n - i - lookahead) / 16, 255);
        __m128i all = _mm_setzero_si128();
        __m128i doubled = _mm_setzero_si128();
        for (std::size_t round = 0; round < rounds; ++round, i += 16) {
            const __m128i pairs = _mm_and_si128(_mm_cmpeq_epi8(sse2::Load16(p + i), cr),
                                                _mm_cmpeq_epi8(sse2::Load16(p + i + 1), lf));
            all = _mm_sub_epi8(all, pairs);
            if constexpr (kDoubles) {
                const __m128i next = _mm_and_si128(_mm_cmpeq_epi8(sse2::Load16(p + i + 2), cr),
                                                   _mm_cmpeq_epi8(sse2::Load16(p + i + 3), lf));
                doubled = _mm_sub_epi8(doubled, _mm_and_si128(pairs, next));
            }
        }
        counts.all += SumBytes(all);
        counts.doubled += SumBytes(doubled);
    }
#endif
    // The rest, or all of the text without SSE2.
    for (; i < n; ++i) {
        if (pairAt(i)) {
            ++counts.all;
            if (kDoubles && pairAt(i + 2)) {
                ++counts.doubled;
            }
        }
    }
    return counts;
}

}  // namespace

std::size_t CountBreaks(std::string_view text) noexcept { return Count<false>(text).all; }

BreakCounts CountBreaksAndDoubles(std::string_view text) noexcept { return Count<true>(text); }

std::size_t CountLineFeeds(std::string_view text) noexcept
{
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    std::size_t i = 0;
#ifdef MORVELIN_CRLF_SSE2
    // As the breaks are counted, a byte of tally per place.
    const __m128i lf = _mm_set1_epi8('\n');
    while (n - i >= 16) {
        const std::size_t rounds = std::min<std::size_t>((n - i) / 16, 255);
        __m128i tally = _mm_setzero_si128();
        for (std::size_t round = 0; round < rounds; ++round, i += 16) {
            tally = _mm_sub_epi8(tally, _mm_cmpeq_epi8(sse2::Load16(p + i), lf));
        }
        count += SumBytes(tally);
    }
#else
    for (; n - i >= kBlock; i += kBlock) {
        count += static_cast<std::size_t>(std::popcount(portable::LineFeeds64(p + i)));
    }
#endif
    return count + static_cast<std::size_t>(std::count(p + i, p + n, '\n'));
}

}  // namespace core::crlf
