#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/line_insertion.h"

namespace core {

// The window holds a whole list and its result at once. In a 32-bit program a list of several
// hundred megabytes must still go through: here 300 MiB of text and 350 MiB of result, most of
// the 2 GB a 32-bit process has by default and a good part of the 4 GB it may have.

namespace {

// "ЖЖ" inserted at position 3 into each of these lines makes the second string of them.
constexpr std::string_view kLines = "Привет\r\nмир\r\n\r\nabc\r\n";
constexpr std::string_view kTransformed = "ПрЖЖивет\r\nмиЖЖр\r\n\r\nabЖЖc\r\n";
constexpr std::size_t kRepeats = (std::size_t{300} << 20) / kLines.size();

TEST(LargeText, SeveralHundredMegabytesGoThroughWhole)
{
    std::string text;
    text.reserve(kLines.size() * kRepeats);
    for (std::size_t i = 0; i < kRepeats; ++i) {
        text += kLines;
    }
    std::string out;
    InsertIntoLines(CrLfLines(text), "3", "ЖЖ", CrLfTextSink(out));
    std::string().swap(text);

    ASSERT_EQ(out.size(), kTransformed.size() * kRepeats);
    const std::string_view result = out;
    for (std::size_t i = 0; i < kRepeats; ++i) {
        if (result.substr(i * kTransformed.size(), kTransformed.size()) != kTransformed) {
            FAIL() << "the lines of repeat " << i << " differ";
        }
    }
}

}  // namespace

}  // namespace core
