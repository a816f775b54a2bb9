#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.h"

// Extended grapheme clusters (Unicode Standard Annex #29, Unicode 15.0): what a reader sees as
// one character, such as a letter with its combining marks, a flag, or an emoji sequence.
namespace core::grapheme {

// Grapheme_Cluster_Break values of UAX #29 plus Extended_Pictographic as its own flag.
enum class Break : std::uint8_t {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT
};
struct Properties {
    Break gcb;
    bool extendedPictographic;
};

// Property lookup for one code point (base::utf8::kNotACodePoint, a byte that begins no well-formed
// UTF-8 sequence, is Control, so it is a cluster of its own and breaks on both sides).
[[nodiscard]] Properties PropertiesOf(char32_t c) noexcept;

namespace detail {
std::size_t WalkClusters(std::string_view s, std::size_t offset, std::size_t count,
                         base::utf8::Surrogates surrogates, bool afterLetter) noexcept;
}  // namespace detail

// Incremental segmentation: feed the code points of one line in order. The state is a few bytes
// and is copyable, so it can be carried from one buffer of a stream into the next.
class Scanner {
public:
    // Whether a cluster boundary comes before `c`, given every code point fed since construction
    // or Reset(). The first code point after construction or Reset() always starts a cluster.
    bool StartsCluster(char32_t c) noexcept;
    void Reset() noexcept { *this = Scanner(); }

private:
    friend std::size_t detail::WalkClusters(std::string_view s, std::size_t offset,
                                            std::size_t count, base::utf8::Surrogates surrogates,
                                            bool afterLetter) noexcept;
    // StartsCluster for a code point given by its value in the generated table.
    bool StartsClusterWithValue(std::uint8_t value) noexcept;

    // What the rules need of the text before the next code point: the last code point's
    // property, whether it ends an emoji sequence that a ZWJ may continue (GB11), and whether it
    // ends an odd run of regional indicators (GB12, GB13).
    enum class Emoji : std::uint8_t { None, Pictographic, PictographicZwj };
    Break last_ = Break::Control;  // breaks before anything, as the start of text does
    Emoji emoji_ = Emoji::None;
    bool oddRegionalIndicators_ = false;
};

// Byte offset just after the first `count` extended grapheme clusters of the line `s`, or
// s.size() when s holds fewer (and for count >= s.size(), at once). Decoding follows base/utf8.h
// (`surrogates` as there): a byte that begins no well-formed sequence is a cluster of its own.
[[nodiscard]] inline std::size_t AdvanceClusters(
    std::string_view s, std::size_t count,
    base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject) noexcept;

// AdvanceClusters for the clusters from s[offset] on, with a cluster starting at s[offset]: the
// offset just after the first `count` of them, or s.size().
[[nodiscard]] inline std::size_t AdvanceClustersFrom(std::string_view s, std::size_t offset,
                                                     std::size_t count,
                                                     base::utf8::Surrogates surrogates) noexcept;

// The walk behind AdvanceClusters. Only the clusters in front of the offset are walked, and most
// text is letters and marks, which take a table look-up each; the rest is in grapheme.cpp.
namespace detail {

// Passes `count` cluster starts from s[offset] on and gives the offset of the next one, or
// s.size(), for code points of every kind. With afterLetter false a cluster starts at s[offset];
// with true the code points before s[offset] leave the rules as a letter does (see kQuickKinds).
[[nodiscard]] std::size_t WalkClusters(std::string_view s, std::size_t offset, std::size_t count,
                                       base::utf8::Surrogates surrogates,
                                       bool afterLetter) noexcept;

// For each byte, whether the code point it begins is taken without decoding it or stepping a
// Scanner: 0 when it is not, else kQuickMark or kQuickLetter. It is for printable ASCII, and for
// two-byte sequences whose lead byte alone tells that they are letters (Other, no pictograph) or
// marks (Extend, ZWJ, SpacingMark), as Cyrillic letters and combining diacritics are. After a
// letter, or a mark after a letter, those are all the rules need: a mark joins and a letter
// starts a cluster.
extern const std::array<std::uint8_t, 256> kQuickKinds;
inline constexpr std::uint8_t kQuickMark = 1;
inline constexpr std::uint8_t kQuickLetter = 2;

// The length of the code point at s[at] when kQuickKinds takes it, with its second byte checked,
// else 0; `letter` tells whether it is a letter rather than a mark. The length comes from a
// comparison of the lead byte rather than from the table, which keeps the table's load out of
// the chain from one code point's offset to the next.
[[nodiscard]] inline std::size_t QuickLength(std::string_view s, std::size_t at,
                                             bool& letter) noexcept
{
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::uint8_t kind = kQuickKinds[lead];
    letter = kind == kQuickLetter;
    if (kind == 0) {
        return 0;
    }
    if (lead < 0x80) {
        return 1;
    }
    if (at + 1 == s.size() || (static_cast<unsigned char>(s[at + 1]) & 0xC0) != 0x80) {
        return 0;
    }
    return 2;
}

// Whether the `size` bytes at p, size <= 8, are all ASCII other than CR. Each such byte is a
// cluster of its own when the next one is ASCII too: only CR LF joins two ASCII characters.
[[nodiscard]] inline bool IsAsciiWithoutCr(const char* p, std::size_t size) noexcept
{
    // A byte is flagged when its top bit is set or when it equals CR: x ^ CR is then 0, and
    // (0 - 1) & ~0 sets the top bit. A borrow only runs upwards from a byte already flagged, so
    // whether any byte is flagged is exact.
    const auto flagged = [](std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101U;
        const std::uint64_t x = word ^ (kOnes * '\r');
        return ((word | ((x - kOnes) & ~x)) & (kOnes * 0x80)) != 0;
    };
    if (size >= 4) {
        // Two words that overlap when size < 8.
        std::uint32_t front = 0;
        std::uint32_t back = 0;
        std::memcpy(&front, p, sizeof front);
        std::memcpy(&back, p + size - 4, sizeof back);
        return !flagged(std::uint64_t{front} << 32 | back);
    }
    if (size == 0) {
        return true;
    }
    // The first, middle and last byte are every byte of 1 to 3; the word's other bytes are 0,
    // which is neither flagged nor CR.
    const auto byte = [p](std::size_t i) {
        return std::uint64_t{static_cast<unsigned char>(p[i])};
    };
    return !flagged(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
}

}  // namespace detail

inline std::size_t AdvanceClusters(std::string_view s, std::size_t count,
                                   base::utf8::Surrogates surrogates) noexcept
{
    // Every cluster takes at least one byte, so asking for as many clusters as there are bytes
    // reaches the end.
    if (count >= s.size()) {
        return s.size();
    }
    if (count == 0) {
        return 0;
    }
    // From here the first `count` bytes and the one after them are all in s. In a run of ASCII
    // without CR each byte is one cluster, and the byte after the run ends the last of them
    // unless it begins a mark that joins it. Text that opens with another script, such as
    // Russian, has no such run.
    std::size_t from = 0;
    if (static_cast<unsigned char>(s[0]) < 0x80) {
        std::size_t ascii = 0;
        while (count - ascii > 8 && detail::IsAsciiWithoutCr(s.data() + ascii, 8)) {
            ascii += 8;
        }
        if (count - ascii <= 8 && detail::IsAsciiWithoutCr(s.data() + ascii, count - ascii)) {
            if (static_cast<unsigned char>(s[count]) < 0x80) {
                return count;
            }
            // Such as "e" and U+0301: whether the mark belongs to the last character of the run.
            ascii = count;
        }
        // The last byte of the run starts a cluster: the byte before it is ASCII other than CR.
        from = ascii == 0 ? 0 : ascii - 1;
    }
    return AdvanceClustersFrom(s, from, count - from, surrogates);
}

inline std::size_t AdvanceClustersFrom(std::string_view s, std::size_t offset, std::size_t count,
                                       base::utf8::Surrogates surrogates) noexcept
{
    // Letters and marks inline, anything else by WalkClusters.
    bool letter = false;
    std::size_t length = offset < s.size() ? detail::QuickLength(s, offset, letter) : 0;
    if (length == 0) {
        return detail::WalkClusters(s, offset, count, surrogates, false);
    }
    // The first code point starts a cluster, whatever it is.
    if (count == 0) {
        return offset;
    }
    --count;
    // Each cluster takes at least a byte: with `count` clusters to pass and one more to find,
    // fewer bytes than that left mean the end.
    for (offset += length; count < s.size() - offset; offset += length) {
        length = detail::QuickLength(s, offset, letter);
        if (length == 0) {
            return detail::WalkClusters(s, offset, count, surrogates, true);
        }
        if (letter) {
            if (count == 0) {
                return offset;
            }
            --count;
        }
    }
    return s.size();
}

}  // namespace core::grapheme
