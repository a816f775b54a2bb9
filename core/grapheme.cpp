#include "core/grapheme.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace core::grapheme {

namespace {

#include "core/grapheme_break_table.inc"

constexpr std::uint8_t kPictographic = 0x10;
constexpr std::uint8_t kControlValue = static_cast<std::uint8_t>(Break::Control);

// The table's value of c: its Break in the low four bits, kPictographic for Extended_Pictographic.
[[nodiscard]] constexpr std::uint8_t ValueOf(char32_t c) noexcept
{
    if (c >= 0x110000) {
        return kControlValue;  // base::utf8::kNotACodePoint among them
    }
    constexpr char32_t kBlockMask = (char32_t{1} << kBreakBlockShift) - 1;
    constexpr char32_t kChunkMask = (char32_t{1} << kBreakChunkShift) - 1;
    const std::size_t chunk = kBreakChunkIndex[c >> (kBreakBlockShift + kBreakChunkShift)];
    const std::size_t block =
        kBreakChunks[chunk << kBreakChunkShift | ((c >> kBreakBlockShift) & kChunkMask)];
    return kBreakBlocks[block << kBreakBlockShift | (c & kBlockMask)];
}

[[nodiscard]] constexpr std::uint16_t Bits(std::initializer_list<Break> breaks) noexcept
{
    std::uint16_t bits = 0;
    for (const Break b : breaks) {
        bits = static_cast<std::uint16_t>(bits | 1U << static_cast<unsigned>(b));
    }
    return bits;
}

// For each Break before a boundary candidate, the Breaks after it that never start a cluster
// there, whatever came earlier: the rules GB3 and GB6 to GB9b. GB4 and GB5 are the rows and
// columns left empty for CR, LF and Control; GB11 and GB12/13 look further back.
constexpr std::uint16_t kMarks =
    Bits({Break::Extend, Break::ZWJ, Break::SpacingMark});  // GB9, GB9a
constexpr std::uint16_t kJoinsAfter[] = {
    /* Other */ kMarks,
    /* CR */ Bits({Break::LF}),  // GB3
    /* LF */ 0,
    /* Control */ 0,
    /* Extend */ kMarks,
    /* ZWJ */ kMarks,
    /* RegionalIndicator */ kMarks,
    // GB9b
    /* Prepend */ static_cast<std::uint16_t>(~Bits({Break::CR, Break::LF, Break::Control})),
    /* SpacingMark */ kMarks,
    /* L */ kMarks | Bits({Break::L, Break::V, Break::LV, Break::LVT}),  // GB6
    /* V */ kMarks | Bits({Break::V, Break::T}),                         // GB7
    /* T */ kMarks | Bits({Break::T}),                                   // GB8
    /* LV */ kMarks | Bits({Break::V, Break::T}),                        // GB7
    /* LVT */ kMarks | Bits({Break::T}),                                 // GB8
};
// Letters and marks: after any of them, unless a pictograph came before the marks, the rules
// stand as after a letter (the rows above are the same, and GB11 and GB12/13 do not apply).
constexpr std::uint32_t kPlainValues =
    Bits({Break::Other, Break::Extend, Break::ZWJ, Break::SpacingMark});
static_assert(std::size(kJoinsAfter) == static_cast<std::size_t>(Break::LVT) + 1);

// The values of U+1F000 to U+1FFFF, the plane of most emoji, flags and skin tones, by the low six
// bits of the last two bytes of their UTF-8 (F0 9F xx yy): one look-up instead of three.
constexpr std::array<std::uint8_t, 4096> kEmojiPlaneValues = [] {
    std::array<std::uint8_t, 4096> values{};
    for (char32_t low = 0; low < values.size(); ++low) {
        values[low] = ValueOf(0x1F000 | low);
    }
    return values;
}();

constexpr std::uint8_t kRegionalIndicatorValue =
    static_cast<std::uint8_t>(Break::RegionalIndicator);
constexpr std::uint8_t kExtendValue = static_cast<std::uint8_t>(Break::Extend);
// Extended_Pictographic and Other: what emoji sequences are made of.
constexpr std::uint8_t kPictographValue = kPictographic | static_cast<std::uint8_t>(Break::Other);

// The value of the code point of the emoji plane at s[at], or kNotInPlane.
constexpr unsigned kNotInPlane = 256;
[[nodiscard]] inline unsigned EmojiPlaneValue(std::string_view s, std::size_t at) noexcept
{
    const auto byte = [s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() - at < 4 || byte(at) != 0xF0 || byte(at + 1) != 0x9F ||
        (byte(at + 2) & 0xC0) != 0x80 || (byte(at + 3) & 0xC0) != 0x80) {
        return kNotInPlane;
    }
    return kEmojiPlaneValues[(byte(at + 2) & 0x3FU) << 6 | (byte(at + 3) & 0x3FU)];
}

// The bytes of the emoji cluster that begins at s[offset], where a cluster starts whatever came
// before, when it is one of the common ones: a flag (two regional indicators), or a pictograph of
// the emoji plane with skin tones, variation selectors 16 and more such pictographs joined by
// ZWJ. 0 for anything else, left to the full rules, and also when what follows it could join it
// (a mark) or lies at or past `limit` short of the line's end: every code point it passes begins
// before `limit`.
//
// After such a cluster the rules stand as after a letter: after a flag whatever comes, and after
// a pictograph for what follows, which is no mark, and so starts a cluster and leaves the state
// as it would after a letter.
[[nodiscard]] std::size_t CommonEmojiCluster(std::string_view s, std::size_t offset,
                                             std::size_t limit, bool lineEnds) noexcept
{
    const auto byte = [s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto at = [s, byte](std::size_t i, unsigned char b0, unsigned char b1, unsigned char b2) {
        return s.size() - i >= 3 && byte(i) == b0 && byte(i + 1) == b1 && byte(i + 2) == b2;
    };
    const unsigned first = EmojiPlaneValue(s, offset);
    if (first == kRegionalIndicatorValue) {
        const bool flag =
            offset + 4 < limit && EmojiPlaneValue(s, offset + 4) == kRegionalIndicatorValue;
        return flag ? 8 : 0;
    }
    if (first != kPictographValue) {
        return 0;
    }
    std::size_t end = offset + 4;
    while (end < limit) {
        const unsigned next = EmojiPlaneValue(s, end);
        if (next == kExtendValue) {  // a skin tone
            end += 4;
        } else if (at(end, 0xEF, 0xB8, 0x8F)) {  // variation selector 16
            end += 3;
        } else if (at(end, 0xE2, 0x80, 0x8D)) {  // ZWJ
            if (end + 3 >= limit || EmojiPlaneValue(s, end + 3) != kPictographValue) {
                return 0;
            }
            end += 7;
        } else if (next != kNotInPlane) {
            return ((kMarks >> (next & 0x0FU)) & 1U) != 0 ? 0 : end - offset;
        } else {
            // ASCII, and letters whose lead byte says so, start a cluster; the rest is looked at
            // by the full rules.
            const unsigned char lead = byte(end);
            const bool letter =
                lead < 0x80 || (detail::kQuickKinds[lead] == detail::kQuickLetter &&
                                s.size() - end > 1 && (byte(end + 1) & 0xC0) == 0x80);
            return letter ? end - offset : 0;
        }
    }
    return lineEnds && end == s.size() ? end - offset : 0;
}

}  // namespace

const std::array<std::uint8_t, 256> detail::kQuickKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    const auto take = [&kinds](unsigned lead, std::uint8_t value) {
        if (value == 0) {
            kinds[lead] = detail::kQuickLetter;
        } else if (value < 32 && ((kPlainValues >> value) & 1U) != 0) {
            kinds[lead] = detail::kQuickMark;
        }
    };
    for (unsigned lead = 0x20; lead < 0x7F; ++lead) {
        take(lead, ValueOf(lead));
    }
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
        take(lead, kTwoByteLeadValue[lead - 0xC2]);
    }
    return kinds;
}();

Properties PropertiesOf(char32_t c) noexcept
{
    const std::uint8_t value = ValueOf(c);
    return {static_cast<Break>(value & ~kPictographic), (value & kPictographic) != 0};
}

bool Scanner::StartsCluster(char32_t c) noexcept { return StartsClusterWithValue(ValueOf(c)); }

inline bool Scanner::StartsClusterWithValue(std::uint8_t value) noexcept
{
    const auto next = static_cast<Break>(value & ~kPictographic);
    const bool pictographic = (value & kPictographic) != 0;

    bool joins =
        ((kJoinsAfter[static_cast<std::size_t>(last_)] >> static_cast<unsigned>(next)) & 1U) != 0;
    // GB11 and GB12/13 come after GB4 and GB5 in the annex, but need not ask again whether `c`
    // is a control: no Extended_Pictographic code point or regional indicator is one.
    joins = joins || (pictographic && emoji_ == Emoji::PictographicZwj);
    joins = joins || (next == Break::RegionalIndicator && oddRegionalIndicators_);

    const bool extendsEmoji =
        emoji_ == Emoji::Pictographic && (next == Break::Extend || next == Break::ZWJ);
    if (pictographic) {
        emoji_ = Emoji::Pictographic;
    } else if (!extendsEmoji) {
        emoji_ = Emoji::None;
    } else if (next == Break::ZWJ) {
        emoji_ = Emoji::PictographicZwj;
    }
    oddRegionalIndicators_ = next == Break::RegionalIndicator && !oddRegionalIndicators_;
    last_ = next;
    return !joins;
}

// As in Walker::Walk: after a letter the Scanner takes only the steps for what is neither a
// letter nor a mark, and its state meanwhile stays one of those that are as after a letter.
WalkStop Walker::WalkAny(std::string_view s, std::size_t offset, std::size_t limit,
                         std::size_t& countLeft, base::utf8::Surrogates surrogates) noexcept
{
    // The state in locals, where the compiler keeps it in registers, and back at the end.
    Scanner scanner = scanner_;
    std::size_t count = countLeft;
    WalkStop stop{0, false};
    const bool lineEnds = limit == s.size();
    bool plain = scanner.IsPlain();
    const auto byte = [s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    while (offset < limit) {
        if (lineEnds && count >= s.size() - offset) {
            stop = {s.size(), false};
            break;
        }
        const unsigned char lead = byte(offset);
        if (plain && IsPrintableAscii(lead) && count >= kLongRun) {
            // After a letter each of a run of printable ASCII starts a cluster.
            const std::size_t run =
                PrintableAsciiRun(s.data() + offset, std::min(limit - offset, count));
            offset += run;
            count -= run;
            scanner.last_ = Break::Other;
            continue;
        }
        if (lead == 0xF0 && (plain || scanner.BreaksBeforeAll())) {
            if (const std::size_t size = CommonEmojiCluster(s, offset, limit, lineEnds);
                size != 0) {
                if (count == 0) {
                    stop = {offset, true};
                    break;
                }
                --count;
                offset += size;
                scanner = Scanner();
                scanner.last_ = Break::Other;
                plain = true;
                continue;
            }
        }
        std::size_t length = 1;
        std::uint8_t value = 0;
        if (lead < 0x80) {
            value = ValueOf(lead);
        } else if (lead >= 0xC2 && lead <= 0xDF && offset + 1 < s.size() &&
                   (byte(offset + 1) & 0xC0) == 0x80) {
            length = 2;
            value = kTwoByteLeadValue[lead - 0xC2];
            if (value == kMixedValues) {
                value = ValueOf(base::utf8::DecodeChar(s.substr(offset, 2)));
            }
        } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && s.size() - offset > 2 &&
                   (byte(offset + 1) & 0xC0) == 0x80 && (byte(offset + 2) & 0xC0) == 0x80) {
            // The marks and joiners of emoji sequences and most of the BMP: three bytes whose
            // lead byte allows any continuation bytes.
            length = 3;
            value = ValueOf(char32_t{lead & 0x0FU} << 12 | char32_t{byte(offset + 1) & 0x3FU} << 6 |
                            char32_t{byte(offset + 2) & 0x3FU});
        } else if (const unsigned emoji = EmojiPlaneValue(s, offset); emoji != kNotInPlane) {
            // The emoji, flags and skin tones of U+1F000 to U+1FFFF.
            length = 4;
            value = static_cast<std::uint8_t>(emoji);
        } else {
            length = base::utf8::CharLength(s.substr(offset), surrogates);
            value = ValueOf(base::utf8::DecodeChar(s.substr(offset, length)));
        }
        bool starts = false;
        if (plain && ((kPlainValues >> value) & 1U) != 0) {
            starts = value == 0;  // Other
            scanner.last_ = static_cast<Break>(value);
        } else {
            starts = scanner.StartsClusterWithValue(value);
            plain = scanner.IsPlain();
        }
        if (starts) {
            if (count == 0) {
                stop = {offset, true};
                break;
            }
            --count;
        }
        offset += length;
    }
    if (offset >= limit) {
        stop = {offset, false};
    }
    scanner_ = scanner;
    countLeft = count;
    return stop;
}

}  // namespace core::grapheme
