#include "base/wide_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace base {

namespace {

using base::ToUtf8;
using base::ToWide;

// wchar_t is 16 bits on Windows and 32 on Linux; the conversion must not care, since it only
// ever stores UTF-16 code units.
std::wstring Units(std::initializer_list<unsigned> units)
{
    std::wstring s;
    for (unsigned u : units) {
        s.push_back(static_cast<wchar_t>(u));
    }
    return s;
}

TEST(WideText, RoundTripsEveryScript)
{
    const std::string samples[] = {
        "",
        "plain ASCII",
        "Морвелин: слово, ещё слово",
        "Ελληνικά, עברית, العربية, 中文, 日本語",
        "emoji 😀 and 𝄞 outside the basic plane",
        std::string("nul\0inside", 10),
    };
    for (const std::string& s : samples) {
        EXPECT_EQ(ToUtf8(ToWide(s)), s) << s;
    }
}

TEST(WideText, EncodesSurrogatePairs)
{
    EXPECT_EQ(ToWide("😀"), Units({0xD83D, 0xDE00}));
    EXPECT_EQ(ToUtf8(Units({0xD83D, 0xDE00})), "😀");
    EXPECT_EQ(ToWide("Ж"), Units({0x0416}));
}

TEST(WideText, UnpairedSurrogatesSurviveTheRoundTrip)
{
    // A window can hold them; the text must come back as it was.
    const std::wstring samples[] = {
        Units({0xD800}),
        Units({'a', 0xDC00, 'b'}),
        Units({0xDBFF, 0xDBFF, 0xDFFF}),
        Units({0xDE00, 0xD83D}),
    };
    for (const std::wstring& s : samples) {
        EXPECT_EQ(ToWide(ToUtf8(s)), s);
    }
}

TEST(WideText, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    EXPECT_EQ(ToWide("a\xFF"
                     "b"),
              Units({'a', 0xFFFD, 'b'}));
    EXPECT_EQ(ToWide("\xC3"), Units({0xFFFD}));
    EXPECT_EQ(ToWide("\xC0\xAF"), Units({0xFFFD, 0xFFFD}));  // overlong "/"
    EXPECT_EQ(ToWide("\xF4\x90\x80\x80"), Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
}

// A whole list is converted at once: the result must take the memory it needs and no more,
// whatever mix of one- to four-byte characters it holds.
TEST(WideText, ResultsAreAllocatedAtTheirExactSize)
{
    const std::string samples[] = {
        std::string(100, 'a'),
        "Морвелин: слово, ещё одно слово, и ещё одно",
        "中文 日本語 中文 日本語 中文 日本語 中文 日本語",
        "😀😀😀😀😀😀😀😀😀😀 𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞 and ASCII",
        "bad \xFF\xFE bytes \xC3 in a long enough line of text",
    };
    // libstdc++ gives exactly what is reserved; libc++ (the WebAssembly build's) rounds a string's
    // memory up to 16 bytes. A string grown as it went would hold far more.
    constexpr std::size_t kRoundingBytes = 16;
    for (const std::string& s : samples) {
        const std::wstring wide = ToWide(s);
        EXPECT_LT(wide.capacity() - wide.size(), kRoundingBytes / sizeof(wchar_t)) << s;
        const std::string back = ToUtf8(wide);
        EXPECT_LT(back.capacity() - back.size(), kRoundingBytes) << s;

        // Into memory of the caller's: the same units, and not one beyond the length given.
        ASSERT_EQ(base::WideLength(s), wide.size()) << s;
        std::wstring room(wide.size() + 1, L'#');
        base::ToWide(s, room.data());
        EXPECT_EQ(room, wide + L'#') << s;
    }
}

}  // namespace

}  // namespace base
