#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/code_points.h"

namespace core {

namespace {

using namespace std::string_view_literals;

TEST(Utf8, AdvancesWholeCharactersAndStopsAtTheEnd)
{
    EXPECT_EQ(code_points::AdvanceChars("aя日😀", 0), 0U);
    EXPECT_EQ(code_points::AdvanceChars("aя日😀", 2), 3U);
    EXPECT_EQ(code_points::AdvanceChars("aя日😀", 3), 6U);
    EXPECT_EQ(code_points::AdvanceChars("aя日😀", 4), 10U);
    EXPECT_EQ(code_points::AdvanceChars("aя日😀", 5), 10U);
    EXPECT_EQ(code_points::AdvanceChars("\xE2\x82"
                                        "a",
                                        1),
              1U);
    EXPECT_EQ(code_points::AdvanceChars("ab", static_cast<std::size_t>(-1)), 2U);
    EXPECT_EQ(code_points::AdvanceChars("", 1), 0U);
}

// The one ASCII scanner of the walkers: a word at a time, a short rest in one step. Each length
// up to two words and a half, with a byte that is not printable at each offset, and beyond the
// given bytes, where a read would show.
TEST(PrintableAscii, RunStopsAtTheFirstOtherByteAndReadsOnlyTheGivenOnes)
{
    for (std::size_t size = 0; size <= 20; ++size) {
        std::vector<char> bytes(size, '~');
        EXPECT_EQ(PrintableAsciiRun(bytes.data(), size), size) << size;
        for (std::size_t i = 0; i < size; ++i) {
            for (const char other : {'\x1F', '\x7F', '\x80', '\xFF', '\t'}) {
                bytes[i] = other;
                ASSERT_EQ(PrintableAsciiRun(bytes.data(), size), i)
                    << size << ", byte " << i << " " << static_cast<int>(other);
            }
            bytes[i] = i % 2 == 0 ? ' ' : '~';
        }
        bytes.push_back('\x80');
        EXPECT_EQ(PrintableAsciiRun(bytes.data(), size), size) << size;
    }
}

// The ASCII run in front is checked a word at a time, and a short remainder by overlapping reads:
// a character of more than one byte, or a byte that begins none, at any offset of it, and a text
// ending at any offset, must come out as a decoder counting one character at a time has it.
TEST(Utf8, AdvancesAsADecoderWhateverTheAsciiRunInFront)
{
    const auto decode = [](std::string_view s, std::size_t count) {
        std::size_t offset = 0;
        for (; count != 0 && offset < s.size(); --count) {
            offset += base::utf8::CharLength(s.substr(offset));
        }
        return offset;
    };
    for (std::size_t run = 0; run < 26; ++run) {
        for (const std::string_view other : {""sv, "я"sv, "€"sv, "😀"sv, "\xFF"sv, "\xE2\x82"sv}) {
            for (const std::string_view after : {""sv, "b"sv, "bcdefghijk"sv, "яя"sv}) {
                const std::string text = std::string(run, 'a').append(other).append(after);
                // Held without the terminating NUL of a string, so that a read past the end
                // shows.
                const std::vector<char> exact(text.begin(), text.end());
                const std::string_view view(exact.data(), exact.size());
                for (std::size_t count = 0; count <= view.size() + 1; ++count) {
                    ASSERT_EQ(code_points::AdvanceChars(view, count), decode(view, count))
                        << testing::PrintToString(text) << ", " << count << " characters";
                }
            }
        }
    }
}

}  // namespace

}  // namespace core
