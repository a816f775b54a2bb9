#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "core/printable_ascii.h"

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

class Walker;

// Incremental segmentation: feed the code points of one line in order. The state is a few bytes
// and is copyable, so it can be carried from one buffer of a stream into the next.
class Scanner {
public:
    // Whether a cluster boundary comes before `c`, given every code point fed since construction
    // or Reset(). The first code point after construction or Reset() always starts a cluster.
    bool StartsCluster(char32_t c) noexcept;
    void Reset() noexcept { *this = Scanner(); }

private:
    friend class Walker;
    // StartsCluster for a code point given by its value in the generated table.
    bool StartsClusterWithValue(std::uint8_t value) noexcept;

    // Whether the rules stand as after a letter: after a letter, or marks that follow one (the
    // rows of the table are the same, and GB11 and GB12/13 do not apply).
    [[nodiscard]] bool IsPlain() const noexcept
    {
        return (last_ == Break::Other || last_ == Break::Extend || last_ == Break::ZWJ ||
                last_ == Break::SpacingMark) &&
               emoji_ == Emoji::None;
    }
    // Whether a cluster starts before whatever comes next, as at the start of a line.
    [[nodiscard]] bool BreaksBeforeAll() const noexcept
    {
        return last_ == Break::Control || last_ == Break::LF;
    }

    // What the rules need of the text before the next code point: the last code point's
    // property, whether it ends an emoji sequence that a ZWJ may continue (GB11), and whether it
    // ends an odd run of regional indicators (GB12, GB13).
    enum class Emoji : std::uint8_t { None, Pictographic, PictographicZwj };
    Break last_ = Break::Control;  // breaks before anything, as the start of text does
    Emoji emoji_ = Emoji::None;
    bool oddRegionalIndicators_ = false;
};

// The one walk over the clusters of a line, for a line held whole and for one handed over in
// pieces alike: it carries what it knows of the line from one piece into the next.
//
// Most text is letters and marks, which take a table look-up each, and runs of printable ASCII,
// which take a word compare per eight; the rest goes through the Scanner in grapheme.cpp.
class Walker {
public:
    // Passes the cluster starts among the code points of `s` that begin in [offset, limit),
    // counting `count` down, and stops at the start that finds it at 0. `offset` is where the
    // last walk of this line stopped (0 for a new walker). Every code point that begins before
    // `limit` must be whole in `s`: `s` holds the line up to its end, or at least 3 bytes past
    // `limit`. `limit` == s.size() says that the line ends there, so that a count of the bytes
    // left or more ends the walk at once. Once it has found, the walker is done with the line.
    // Decoding follows base/utf8.h (`surrogates` as there):
    // a byte that begins no well-formed sequence is a cluster of its own.
    [[nodiscard]] WalkStop Walk(std::string_view s, std::size_t offset, std::size_t limit,
                                std::size_t& count, base::utf8::Surrogates surrogates) noexcept;

private:
    // Walk for any code point, with the state in scanner_.
    [[nodiscard]] WalkStop WalkAny(std::string_view s, std::size_t offset, std::size_t limit,
                                   std::size_t& count, base::utf8::Surrogates surrogates) noexcept;

    // Characters left to pass from which WalkAny takes a run of printable ASCII.
    static constexpr std::size_t kLongRun = 16;

    Scanner scanner_;
};

// Byte offset just after the first `count` extended grapheme clusters of the line `s`, or
// s.size() when s holds fewer (and for count >= s.size(), at once). `surrogates` as in Walker.
[[nodiscard]] inline std::size_t AdvanceClusters(
    std::string_view s, std::size_t count,
    base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject) noexcept
{
    return Walker().Walk(s, 0, s.size(), count, surrogates).offset;
}

namespace detail {

// For each byte, whether the code point it begins is taken without decoding it or stepping a
// Scanner: 0 when it is not, else kQuickMark or kQuickLetter. It is for printable ASCII, and for
// two-byte sequences whose lead byte alone tells that they are letters (Other, no pictograph) or
// marks (Extend, ZWJ, SpacingMark), as Cyrillic letters and combining diacritics are. After a
// letter, or a mark after a letter, those are all the rules need: a mark joins and a letter
// starts a cluster.
extern const std::array<std::uint8_t, 256> kQuickKinds;
inline constexpr std::uint8_t kQuickMark = 1;
inline constexpr std::uint8_t kQuickLetter = 2;

}  // namespace detail

MORVELIN_ALWAYS_INLINE WalkStop Walker::Walk(std::string_view s, std::size_t offset,
                                             std::size_t limit, std::size_t& count,
                                             base::utf8::Surrogates surrogates) noexcept
{
    if (RunsPastLineEnd(s, offset, limit, count)) {
        return {s.size(), false};
    }
    const bool lineEnds = limit == s.size();
    const auto byte = [s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // After a letter, or a mark after a letter, the state is as after a letter, and it stays so
    // while only letters and marks follow: the loop below needs no Scanner for them. At the
    // start of a line anything starts a cluster, and a letter or mark leaves that state too.
    bool plain = scanner_.IsPlain();
    // The usual position: within a run of printable ASCII in front, where each byte and the one
    // after the run start a cluster.
    if ((plain || scanner_.BreaksBeforeAll()) && count < limit - offset &&
        static_cast<unsigned char>(s[offset]) < 0x80 &&
        IsPrintableAscii(s.data() + offset, count + 1)) {
        offset += count;
        count = 0;
        return {offset, true};
    }
    if (!plain && scanner_.BreaksBeforeAll() && offset < limit) {
        const std::uint8_t kind = detail::kQuickKinds[byte(offset)];
        const std::size_t length = byte(offset) < 0x80 ? 1 : 2;
        if (kind != 0 &&
            (length == 1 || (offset + 1 < s.size() && (byte(offset + 1) & 0xC0) == 0x80))) {
            if (count == 0) {
                return {offset, true};
            }
            --count;
            offset += length;
            plain = true;
        }
    }
    while (plain && offset < limit) {
        if (lineEnds && count >= s.size() - offset) {
            return {s.size(), false};
        }
        const unsigned char lead = byte(offset);
        const std::uint8_t kind = detail::kQuickKinds[lead];
        if (lead < 0x80) {
            if (kind == 0) {
                break;
            }
            // Printable ASCII after a letter starts a cluster. A long run of it, as a long line
            // may hold in front of its insertion point, goes a word at a time in WalkAny.
            if (count == 0) {
                return {offset, true};
            }
            if (count >= kLongRun) {
                break;
            }
            --count;
            ++offset;
            continue;
        }
        if (kind == 0 || offset + 1 == s.size() || (byte(offset + 1) & 0xC0) != 0x80) {
            break;
        }
        if (kind == detail::kQuickLetter) {
            if (count == 0) {
                return {offset, true};
            }
            --count;
        }
        offset += 2;
    }
    if (plain) {
        scanner_.last_ = Break::Other;
        scanner_.emoji_ = Scanner::Emoji::None;
        scanner_.oddRegionalIndicators_ = false;
        if (offset >= limit) {
            return {offset, false};
        }
    }
    return WalkAny(s, offset, limit, count, surrogates);
}

}  // namespace core::grapheme
