/*
 * Checks cp1251::FromUtf8 from both sides: the bytes it must produce for text the code page holds,
 * and the error it must throw for text it does not.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/cp1251.h"

namespace core {

namespace {

TEST(Cp1251Test, EveryCharacterOfTheCodePage)
{
    // Bytes 0x80..0xFF but 0x98, which stands for no character, in order.
    std::string expected;
    // The counter is an int because a char could not step past 0xFF to end the loop.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (byte != 0x98) {
            expected += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(cp1251::FromUtf8("ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ"
                               "\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї"
                               "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
                               "абвгдежзийклмнопрстуфхцчшщъыьэюя"),
              expected);
}

TEST(Cp1251Test, AsciiStaysAsItIs)
{
    std::string ascii;
    // Starting at 0 puts a NUL in front, so a conversion that stopped at it would fail the
    // comparison.
    for (int byte = 0; byte < 0x80; ++byte) {
        ascii += static_cast<char>(byte);
    }
    EXPECT_EQ(cp1251::FromUtf8(ascii), ascii);
}

TEST(Cp1251Test, NamesWhatItCannotHold)
{
    struct Row {
        const char* utf8;
        const char* message;
        // What the web page shows in its own words.
        const char* character;
    };
    // The error names the first character that fails, not the convertible ones before it. C2 98
    // decodes to 2 * 64 + 0x18 = 0x98, a valid code point, while a lone D0 lacks its second byte
    // and is reported as a byte.
    for (const Row& row : {
             Row{"ab\xC2\x98", "'\xC2\x98' (U+0098) has no cp1251 code", "\xC2\x98"},
             Row{"Жü", "'ü' (U+00FC) has no cp1251 code", "ü"},
             Row{"😀", "'😀' (U+1F600) has no cp1251 code", "😀"},
             Row{"a\xD0", "byte 0xD0 is not UTF-8", "\xD0"},
         }) {
        try {
            (void)cp1251::FromUtf8(row.utf8);
            ADD_FAILURE() << "no error for " << row.utf8;
        } catch (const cp1251::UnencodableError& e) {
            EXPECT_EQ(e.Message(), row.message);
            EXPECT_EQ(e.Character(), row.character) << row.message;
        }
    }
}

}  // namespace

}  // namespace core
