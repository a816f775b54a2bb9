#include <algorithm>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "core/grapheme.h"
#include "tests/table_rows.h"

namespace core {

using tests::RowName;

namespace {

constexpr base::utf8::Surrogates kReject = base::utf8::Surrogates::Reject;
constexpr base::utf8::Surrogates kAccept = base::utf8::Surrogates::Accept;

// A line given as its clusters, in order.
struct ClusterRow {
    const char* name;
    std::vector<std::string_view> clusters;
    base::utf8::Surrogates surrogates = kReject;
};

void PrintTo(const ClusterRow& row, std::ostream* out) { *out << row.name; }

class ClusterTest : public testing::TestWithParam<ClusterRow> {};

// AdvanceClusters stops after each cluster in turn, for every count from 0 to past the end; the
// Scanner starts a cluster at the first code point of each.
TEST_P(ClusterTest, SplitsLineIntoItsClusters)
{
    const ClusterRow& row = GetParam();
    std::string text;
    std::vector<std::size_t> ends{0};
    for (const std::string_view cluster : row.clusters) {
        text.append(cluster);
        ends.push_back(text.size());
    }
    // Held without a terminating NUL, so that a read past the end shows.
    const std::vector<char> exact(text.begin(), text.end());
    const std::string_view view(exact.data(), exact.size());
    for (std::size_t count = 0; count <= ends.size(); ++count) {
        const std::size_t expected = count < ends.size() ? ends[count] : text.size();
        EXPECT_EQ(grapheme::AdvanceClusters(view, count, row.surrogates), expected)
            << count << " clusters";
    }
    EXPECT_EQ(
        grapheme::AdvanceClusters(view, std::numeric_limits<std::size_t>::max(), row.surrogates),
        text.size());

    // The Walker handed the line a byte at a time, seeing it only 3 bytes past each limit, as a
    // buffer of a stream holds it, stops at the same places.
    for (std::size_t count = 0; count < ends.size(); ++count) {
        grapheme::Walker walker;
        std::size_t left = count;
        WalkStop stop{0, false};
        for (std::size_t limit = 1; !stop.found && limit <= text.size();
             limit = std::max(limit, stop.offset) + 1) {
            const std::string_view piece = view.substr(0, std::min(limit + 3, view.size()));
            stop = walker.Walk(piece, stop.offset, limit, left, row.surrogates);
        }
        EXPECT_EQ(stop.found ? stop.offset : text.size(), ends[count]) << count << " in pieces";
    }

    grapheme::Scanner scanner;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t length = base::utf8::CharLength(view.substr(offset), row.surrogates);
        const bool starts = std::find(ends.begin(), ends.end(), offset) != ends.end();
        EXPECT_EQ(scanner.StartsCluster(base::utf8::DecodeChar(view.substr(offset, length))),
                  starts)
            << "at byte " << offset;
        offset += length;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Letters, ClusterTest, testing::Values(
    ClusterRow{"DecomposedShortI", {"и\u0306", "о", "г"}},
    ClusterRow{"DecomposedYo", {"е\u0308", "ж", "е\u0308"}},
    ClusterRow{"CyrillicWithTwoMarks", {"я", "е\u0301\u0308", "д"}},
    ClusterRow{"AccentedLatin", {"e\u0301", "t", "e\u0301"}},
    // The ASCII run is taken a word at a time: a mark after it belongs to its last letter.
    ClusterRow{"MarkAfterLongAsciiRun", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                         "l", "m", "n", "o", "p", "e\u0301", "x"}},
    ClusterRow{"MarkAfterEightAscii", {"a", "b", "c", "d", "e", "f", "g", "h\u0301"}},
    ClusterRow{"CrLfInsideAsciiRun", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "\r\n", "j",
                                      "\r", "k"}},
    ClusterRow{"MarkAfterControlStandsAlone", {"a", "\t", "\u0301", "b"}},
    ClusterRow{"HangulJamo", {"\u1100\u1161\u11A8", "\uAC00\u11A8", "\u1100", "a"}},
    ClusterRow{"DevanagariSpacingMark", {"\u0915\u093F", "\u0924\u093E", "\u0928"}},
    ClusterRow{"ArabicPrepend", {"\u0600\u0661", "\u0662"}}),
    RowName());

INSTANTIATE_TEST_SUITE_P(Emoji, ClusterTest, testing::Values(
    ClusterRow{"Flag", {"🇷🇺", "a"}},
    ClusterRow{"OddRegionalIndicators", {"🇷🇺", "🇷🇺", "🇷", "a"}},
    ClusterRow{"RegionalIndicatorsAfterMark", {"a\u0301", "🇷🇺", "🇷"}},
    ClusterRow{"ZwjFamily", {"👨\u200D👩\u200D👧", "x"}},
    ClusterRow{"ZwjWithoutPictographBefore", {"a\u200D", "👩"}},
    ClusterRow{"SkinTone", {"👍🏽", "👍"}},
    ClusterRow{"Keycap", {"1\uFE0F\u20E3", "2\uFE0F\u20E3", "3"}},
    // Emoji taken whole, and those that are not: a mark after them, a joiner before no
    // pictograph of their plane, a skin tone alone.
    ClusterRow{"EmojiOneAfterAnother", {"👍🏽", "👨\u200D👩", "🇷🇺", "🇫", "ж"}},
    ClusterRow{"VariationSelectorsAndZwj", {"👁\uFE0F\u200D🗨\uFE0F", "a"}},
    ClusterRow{"MarkAfterPictograph", {"👍\u0301", "a"}},
    ClusterRow{"MarkAndZwjAfterPictograph", {"👍\u0301\u200D👩", "a"}},
    ClusterRow{"MarkAndZwjAfterFlag", {"🇷🇺\u0301\u200D", "👩"}},
    ClusterRow{"KeycapMarkAfterSkinTone", {"👍🏽\u20E3", "b"}},
    ClusterRow{"MarkAfterFlag", {"🇷🇺\u0301", "b"}},
    ClusterRow{"ZwjBeforeLetter", {"👩\u200D", "a"}},
    ClusterRow{"ZwjBeforeTextPictograph", {"👩\u200D\u2764\uFE0F\u200D👨", "x"}},
    ClusterRow{"SkinToneAlone", {"🏽", "a"}},
    ClusterRow{"EmojiAtLineEnd", {"a", "👍🏽"}}),
    RowName());

// A byte that begins no well-formed sequence is a cluster of its own: no mark joins it, and it
// joins nothing. Surrogates in their 3-byte form are such bytes unless accepted.
INSTANTIATE_TEST_SUITE_P(InvalidUtf8, ClusterTest, testing::Values(
    ClusterRow{"StrayBytes", {"a", "\xFF", "\xCC\x81", "\x80", "b"}},
    ClusterRow{"TruncatedSequence", {"\xE2", "\x82", "a"}},
    ClusterRow{"StrayByteAfterAsciiRun", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "\x80"}},
    ClusterRow{"SurrogateRejected", {"e", "\xED", "\xA0", "\x80", "\u0301"}},
    ClusterRow{"SurrogateAccepted", {"e", "\xED\xA0\x80\u0301", "\xED\xBF\xBF"}, kAccept},
    ClusterRow{"Empty", {}}),
    RowName());
// clang-format on

TEST(GraphemeScanner, CarriesItsStateAcrossACopyAndForgetsItOnReset)
{
    grapheme::Scanner scanner;
    EXPECT_TRUE(scanner.StartsCluster(U'\U0001F1F7'));
    grapheme::Scanner copy = scanner;
    EXPECT_FALSE(copy.StartsCluster(U'\U0001F1FA'));  // the second of a flag's pair
    EXPECT_TRUE(copy.StartsCluster(U'\U0001F1F7'));
    scanner.Reset();
    EXPECT_TRUE(scanner.StartsCluster(U'\u0301'));  // a mark at the start starts a cluster
    EXPECT_FALSE(scanner.StartsCluster(U'\u0301'));
}

TEST(GraphemeProperties, InvalidBytesAreControlsAndSurrogatesOther)
{
    const grapheme::Properties invalid = grapheme::PropertiesOf(base::utf8::kNotACodePoint);
    EXPECT_EQ(invalid.gcb, grapheme::Break::Control);
    EXPECT_FALSE(invalid.extendedPictographic);
    EXPECT_EQ(grapheme::PropertiesOf(0xD800).gcb, grapheme::Break::Other);
    EXPECT_EQ(grapheme::PropertiesOf(0x110000).gcb, grapheme::Break::Control);
    EXPECT_TRUE(grapheme::PropertiesOf(U'\U0001F468').extendedPictographic);
    EXPECT_EQ(grapheme::PropertiesOf(U'\U0001F3FD').gcb, grapheme::Break::Extend);
}

}  // namespace

}  // namespace core
