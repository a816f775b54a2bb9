/*
 * Makes text fit for messages by replacing control characters and undecodable bytes with visible
 * escapes, and leaving other characters as they are.
 */
#include "cli/shown_text.h"

#include "base/utf8.h"

namespace cli {

namespace {

// Three digits, three bits each from the top: a newline, 10, gives 0, 1, 2 and so \012.
void AppendOctal(std::string& out, unsigned byte)
{
    out += '\\';
    for (const int shift : {6, 3, 0}) {
        out += static_cast<char>('0' + ((byte >> shift) & 7));
    }
}

void AppendHex(std::string& out, unsigned byte)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

}  // namespace

std::string Shown(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // The length must be at least 1, even for a malformed byte, or the loop would not end.
        const std::size_t length = base::utf8::CharLength(text);
        const std::string_view character = text.substr(0, length);
        text.remove_prefix(length);
        const char32_t c = base::utf8::DecodeChar(character);
        const bool control =
            c == base::utf8::kNotACodePoint || c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control) {
            out += character;
        } else if (c < 0x80) {
            AppendOctal(out, static_cast<unsigned>(c));
        } else {
            // C1 controls and bytes that stand alone (kNotACodePoint) alike, byte by byte.
            for (const char byte : character) {
                // Through unsigned char, since a negative char would index past the digits.
                // U+0085, bytes C2 85, becomes \xC2\x85.
                AppendHex(out, static_cast<unsigned char>(byte));
            }
        }
    }
    return out;
}

std::string Quoted(std::string_view text)
{
    std::string out(1, '\'');
    return out.append(Shown(text)) + '\'';
}

}  // namespace cli
