/*
 * Converts text between UTF-8 and cp1251 through one table, kHighHalf, read both ways: ToUtf8
 * indexes it by the byte less 0x80, and FromUtf8 searches it for a code point and turns the
 * position back into a byte. Bytes below 0x80 are the same in both encodings and bypass it.
 * FromUtf8 throws at the first character it cannot encode, while ToUtf8 puts in a substitute and
 * goes on.
 */
#include "core/cp1251.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

#include "base/utf8.h"

namespace core::cp1251 {

namespace {

// The characters of bytes 0x80..0xFF; 0x98 stands for none.
constexpr std::array<char16_t, 128> kHighHalf = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    0,         u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
};

// The length tells the two failures apart: FromUtf8 passes a single byte only when it is not
// UTF-8, and a longer sequence only when the table lacks its character.
[[noreturn]] void ThrowUnencodable(std::string_view sequence)
{
    char text[64];
    if (sequence.size() == 1) {
        std::snprintf(text, sizeof text, "byte 0x%02X is not UTF-8",
                      static_cast<unsigned>(static_cast<unsigned char>(sequence[0])));
        throw UnencodableError(text, sequence);
    }
    // Begins with the closing quote, since the opening one and the character itself are put in
    // front below, outside the fixed buffer.
    std::snprintf(text, sizeof text, "' (U+%04X) has no cp1251 code",
                  static_cast<unsigned>(base::utf8::DecodeChar(sequence)));
    std::string message(1, '\'');
    throw UnencodableError(message.append(sequence) + text, sequence);
}

}  // namespace

std::string FromUtf8(std::string_view utf8)
{
    std::string result;
    result.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t length = base::utf8::CharLength(utf8);
        const std::string_view sequence = utf8.substr(0, length);
        utf8.remove_prefix(length);
        if (static_cast<unsigned char>(sequence[0]) < 0x80) {
            result += sequence[0];
            continue;
        }
        // ASCII has been dealt with, and any other well-formed character takes at least two bytes,
        // so one byte here is malformed.
        if (length == 1) {
            ThrowUnencodable(sequence);
        }
        const char32_t codePoint = base::utf8::DecodeChar(sequence);
        // The 0 in the unassigned place is never found, because U+0000 was copied as ASCII above.
        const auto* found = std::find(kHighHalf.begin(), kHighHalf.end(), codePoint);
        if (found == kHighHalf.end()) {
            ThrowUnencodable(sequence);
        }
        // U+0410 stands at index 64, so it becomes 0x80 + 64 = 0xC0.
        result += static_cast<char>(0x80 + (found - kHighHalf.begin()));
    }
    return result;
}

std::string ToUtf8(std::string_view text)
{
    std::string result;
    // An estimate, not a bound: byte 0x88 becomes U+20AC, which takes three bytes.
    result.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            result += byte;
            continue;
        }
        const char16_t c = kHighHalf[value - 0x80U];
        base::utf8::AppendChar(c == 0 ? char32_t{0xFFFD} : char32_t{c}, result);
    }
    return result;
}

}  // namespace core::cp1251
