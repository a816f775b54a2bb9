/*
 * Runs TextToInteger over tables of texts and checks either the number it returns or the
 * EConvertError it throws. A row that holds a number must convert to exactly that number; a row
 * without one must throw. Both fixtures build the expected message with the same helper, so its
 * wording is kept in one place. The second fixture looks at failures only, with texts chosen to be
 * hard to carry through a message unchanged.
 */
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/line_insertion.h"
#include "tests/core/case_constants.h"
#include "tests/table_rows.h"

namespace core {

using tests::RowName;

namespace {

using namespace std::string_view_literals;

using namespace test_constants;
// Default-initialized, so it holds no number; a row with it expects an exception.
constexpr std::optional<std::int32_t> kFails;

struct ConversionRow {
    const char* name;
    // A view with a length of its own, so "5\0"sv keeps its NUL and reaches the conversion as two
    // bytes. The rows point at string literals, which outlive the tests.
    std::string_view text;
    std::optional<std::int32_t> value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type. A failure then shows the row's name instead of a dump of its bytes.
void PrintTo(const ConversionRow& row, std::ostream* out) { *out << row.name; }

std::string NotAnInteger(std::string_view text)
{
    // Appending a view goes by its length, so a NUL inside the text stays in the expected message
    // instead of ending it.
    return std::string("'").append(text).append("' is not a valid integer value");
}

class TextToIntegerTest : public testing::TestWithParam<ConversionRow> {};

TEST_P(TextToIntegerTest, ConvertsOrFailsWithTheWholeText)
{
    const ConversionRow& row = GetParam();
    // Asks whether a number is present, not whether it differs from zero: "-0" expects 0 and still
    // takes this branch.
    if (row.value) {
        // Hex digits are expected to fill the 32 bits as a pattern, and a minus to negate the
        // result with wrapping: "$80000001" gives kMin + 1, so "-$80000001" gives kMax, while
        // "-$80000000" stays kMin.
        EXPECT_EQ(TextToInteger(row.text), *row.value);
        return;
    }
    try {
        const std::int32_t value = TextToInteger(row.text);
        // Without this a text that converts when it must not would pass, as nothing else fails
        // when no exception comes. The wrong number is shown to help find the cause.
        ADD_FAILURE() << "converted to " << value;
    } catch (const EConvertError& e) {
        // Compares the whole message, so the spaces, sign and prefix skipped or read before the
        // failure must still be in it.
        EXPECT_EQ(e.Message(), NotAnInteger(row.text));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Forms, TextToIntegerTest, testing::Values(
    ConversionRow{"Digit", "5", 5},
    ConversionRow{"LeadingSpaces", "   5", 5},
    ConversionRow{"LeadingSpacesThenMinus", "  -5", -5},
    ConversionRow{"Plus", "+5", 5},
    ConversionRow{"LeadingZeros", "007", 7},
    ConversionRow{"LeadingZeroIsNotOctal", "010", 10},
    ConversionRow{"ManyLeadingZeros", "00000000000000000007", 7},
    ConversionRow{"MinusZero", "-0", 0},
    ConversionRow{"DollarHex", "$1F", 31},
    ConversionRow{"LowerXHex", "x1f", 31},
    ConversionRow{"UpperXHex", "X1F", 31},
    ConversionRow{"ZeroXHex", "0x1f", 31},
    ConversionRow{"ZeroUpperXHexWithZeros", "0X00000000FF", 255},
    ConversionRow{"MixedCaseHexDigits", "$fF", 255},
    ConversionRow{"SpaceMinusZeroXHex", " -0x1A", -26},
    ConversionRow{"PlusDollarHex", "+$10", 16},
    ConversionRow{"MinusLowerXHex", "-x10", -16},
    ConversionRow{"Empty", "", kFails},
    ConversionRow{"OnlySpaces", "   ", kFails},
    ConversionRow{"OnlyMinus", "-", kFails},
    ConversionRow{"OnlyDollar", "$", kFails},
    ConversionRow{"OnlyZeroX", "0x", kFails},
    ConversionRow{"SpacesSignPrefixNoDigits", "  +$", kFails},
    ConversionRow{"TrailingSpace", "5 ", kFails},
    ConversionRow{"LeadingTab", "\t5", kFails},
    ConversionRow{"LeadingNoBreakSpace", "\xC2\xA0" "5", kFails},
    ConversionRow{"InnerSpace", "1 2", kFails},
    ConversionRow{"TwoSigns", "--5", kFails},
    ConversionRow{"SpaceAfterSign", "- 5", kFails},
    ConversionRow{"SignAfterPrefix", "$-5", kFails},
    ConversionRow{"TwoPrefixes", "$0x1", kFails},
    ConversionRow{"TwoZerosBeforeX", "00x1", kFails},
    ConversionRow{"TrailingLetter", "12a", kFails},
    ConversionRow{"NonHexDigit", "$1G", kFails},
    ConversionRow{"DecimalPoint", "3.0", kFails},
    ConversionRow{"Exponent", "1e3", kFails},
    ConversionRow{"HexDigitInDecimal", "1F", kFails},
    ConversionRow{"TrailingNul", "5\0"sv, kFails},
    ConversionRow{"FullwidthDigit", "\xEF\xBC\x95", kFails}),
    RowName());
// clang-format on

// Each side of every limit, including the check made before each digit, which must not let a
// value wrap around 32 bits into range.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Limits, TextToIntegerTest, testing::Values(
    ConversionRow{"DecimalMax", "2147483647", kMax},
    ConversionRow{"DecimalMaxPlusOne", "2147483648", kFails},
    ConversionRow{"DecimalMaxMinusOne", "2147483646", kMax - 1},
    ConversionRow{"DecimalMin", "-2147483648", kMin},
    ConversionRow{"DecimalMinMinusOne", "-2147483649", kFails},
    ConversionRow{"MinusDecimalMax", "-2147483647", -kMax},
    ConversionRow{"DecimalMaxWithZeros", "000002147483647", kMax},
    ConversionRow{"DecimalMinWithZeros", "-000002147483648", kMin},
    ConversionRow{"DecimalDigitAfterMax", "21474836470", kFails},
    ConversionRow{"DecimalDigitAfterMin", "-21474836480", kFails},
    ConversionRow{"DecimalDigitAfterLastSafePrefix", "2147483640", 2147483640},
    ConversionRow{"DecimalWrapsToZeroIn32Bits", "4294967296", kFails},
    ConversionRow{"DecimalWrapsToOneIn32Bits", "-4294967297", kFails},
    ConversionRow{"DecimalTwentyNines", "99999999999999999999", kFails},
    ConversionRow{"HexMax", "$7FFFFFFF", kMax},
    ConversionRow{"HexHighBitIsMin", "$80000000", kMin},
    ConversionRow{"HexHighBitPlusOne", "$80000001", kMin + 1},
    ConversionRow{"HexAllOnesIsMinusOne", "$FFFFFFFF", -1},
    ConversionRow{"HexAllOnesWithZero", "$0FFFFFFFF", -1},
    ConversionRow{"HexAllOnesWithManyZeros", "0x000000000000FFFFFFFF", -1},
    ConversionRow{"HexNineDigits", "$1FFFFFFFF", kFails},
    ConversionRow{"HexNineDigitsMinimum", "$100000000", kFails},
    ConversionRow{"HexDigitAfterAllOnes", "$FFFFFFFF0", kFails},
    ConversionRow{"HexWrapsToSmallIn32Bits", "$100000005", kFails},
    ConversionRow{"MinusHexOne", "-$1", -1},
    ConversionRow{"MinusHexMax", "-$7FFFFFFF", -kMax},
    ConversionRow{"MinusHexHighBitStaysMin", "-$80000000", kMin},
    ConversionRow{"MinusHexHighBitPlusOneIsMax", "-$80000001", kMax},
    ConversionRow{"MinusHexAllOnesIsOne", "-$FFFFFFFF", 1},
    ConversionRow{"MinusHexNineDigits", "-$100000000", kFails}),
    RowName());
// clang-format on

struct MessageRow {
    const char* name;
    // Owns its bytes, unlike the view in ConversionRow, because some texts are built at run time,
    // such as 10000 sevens and an "x"; a view of such a temporary would dangle.
    std::string text;
};

void PrintTo(const MessageRow& row, std::ostream* out) { *out << row.name; }

class ConversionMessageTest : public testing::TestWithParam<MessageRow> {};

// The message carries the text exactly: with its spaces, whole however long, in any script and
// with any bytes.
TEST_P(ConversionMessageTest, QuotesTheTextUnchanged)
{
    const std::string& text = GetParam().text;
    try {
        // The number is of no interest here; returning at all is the failure, which the next line
        // reports.
        static_cast<void>(TextToInteger(text));
        FAIL() << "converted";
    } catch (const EConvertError& e) {
        // Compares by length, so in the AnyBytes row all six bytes count, those after the NUL
        // included.
        EXPECT_EQ(e.Message(), NotAnInteger(text));
        // Compares C strings, which end at the first NUL: for AnyBytes only the quote and the "1"
        // are checked here, and the line above covers the rest.
        EXPECT_STREQ(e.what(), NotAnInteger(text).c_str());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ConversionMessageTest, testing::Values(
    MessageRow{"Empty", ""},
    MessageRow{"LeadingSpacesKept", "   12a"},
    MessageRow{"TrailingSpacesKept", "12   "},
    MessageRow{"Quotes", "'1'"},
    MessageRow{"PercentSigns", "%s%d%n"},
    MessageRow{"Cyrillic", "пять"},
    MessageRow{"LongTextNotCut", std::string(10000, '7') + "x"},
    MessageRow{"LongDigitsNotCut", std::string(300, '9')},
    MessageRow{"AnyBytes", std::string("1\0\xFF\r\n\x80", 6)}),
    RowName());
// clang-format on

}  // namespace

}  // namespace core
