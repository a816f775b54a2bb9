#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/crlf_scan.h"

namespace core {

namespace {

std::uint64_t PlainBreaks(const char* p)
{
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < crlf::kBlock; ++k) {
        if (p[k] == '\r' && p[k + 1] == '\n') {
            mask |= std::uint64_t{1} << k;
        }
    }
    return mask;
}

std::uint64_t PlainLineFeeds(const char* p)
{
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < crlf::kBlock; ++k) {
        if (p[k] == '\n') {
            mask |= std::uint64_t{1} << k;
        }
    }
    return mask;
}

// The portable steps are what MinGW i686 runs, and no test runs there: they are checked here,
// with the SSE2 ones, against a byte-by-byte search. Bytes that differ from CR or LF only in
// their top bit, or that are zero, are where word arithmetic goes wrong.
TEST(CrLfScan, BlockStepsFindEveryBreakAndLineFeed)
{
    constexpr std::array<char, 8> kBytes = {'\r', '\n', '\r', '\n', 'a', '\0', '\x8D', '\x8A'};
    std::mt19937 random(1251);
    std::array<char, crlf::kBlock + 1> block{};
    for (int round = 0; round < 20000; ++round) {
        for (char& byte : block) {
            byte = kBytes[random() % kBytes.size()];
        }
        const std::uint64_t breaks = PlainBreaks(block.data());
        const std::uint64_t feeds = PlainLineFeeds(block.data());
        ASSERT_EQ(crlf::portable::Breaks64(block.data()), breaks) << round;
        ASSERT_EQ(crlf::portable::LineFeeds64(block.data()), feeds) << round;
        ASSERT_EQ(crlf::BlockBreaks(std::string_view(block.data(), block.size()), 0), breaks);
        ASSERT_EQ(crlf::LineFeeds(block.data()), feeds) << round;
    }
}

crlf::BreakCounts PlainCounts(std::string_view text)
{
    crlf::BreakCounts counts{0, 0};
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text.substr(i, 2) == "\r\n") {
            ++counts.all;
            if (text.substr(i + 2, 2) == "\r\n") {
                ++counts.doubled;
            }
        }
    }
    return counts;
}

void ExpectCounts(std::string_view text)
{
    // Held without the terminating NUL of a string, so that a read past the end shows.
    const std::vector<char> exact(text.begin(), text.end());
    const std::string_view view(exact.data(), exact.size());
    const crlf::BreakCounts expected = PlainCounts(view);
    const crlf::BreakCounts counts = crlf::CountBreaksAndDoubles(view);
    EXPECT_EQ(counts.all, expected.all);
    EXPECT_EQ(counts.doubled, expected.doubled);
    EXPECT_EQ(crlf::CountBreaks(view), expected.all);
    EXPECT_EQ(crlf::CountLineFeeds(view),
              static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

// The counts are tallied in bytes for up to 4080 bytes at a time: texts made of nothing but
// breaks run every tally to its limit and past it.
TEST(CrLfScan, CountsBreaksDoubledBreaksAndLineFeeds)
{
    for (const std::size_t pairs :
         {0U, 1U, 2U, 3U, 7U, 8U, 9U, 17U, 2039U, 2040U, 2041U, 2048U, 5000U}) {
        SCOPED_TRACE(pairs);
        std::string dense;
        for (std::size_t i = 0; i < pairs; ++i) {
            dense += "\r\n";
        }
        ExpectCounts(dense);
        ExpectCounts("a" + dense);
        ExpectCounts(dense + "\r");
    }
    std::mt19937 random(2024);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 300, 'a');
        for (char& byte : text) {
            byte = "\r\n\r\nab"[random() % 6];
        }
        SCOPED_TRACE(testing::PrintToString(text));
        ExpectCounts(text);
    }
}

}  // namespace

}  // namespace core
