#include "base/wide_text.h"

#include <cstdint>

#include "base/utf8.h"

namespace base {

std::wstring ToWide(std::string_view utf8)
{
    constexpr char32_t kReplacement = 0xFFFD;
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Runs of ASCII dominate word lists; copy them without decoding.
        while (i < utf8.size() && static_cast<std::uint8_t>(utf8[i]) < 0x80) {
            out.push_back(static_cast<wchar_t>(utf8[i++]));
        }
        if (i == utf8.size()) {
            break;
        }
        const std::size_t length = utf8::CharLength(utf8.substr(i), utf8::Surrogates::Accept);
        char32_t c = utf8::DecodeChar(utf8.substr(i, length));
        i += length;
        if (c == utf8::kNotACodePoint) {
            c = kReplacement;
        }
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string ToUtf8(std::wstring_view utf16)
{
    std::string out;
    out.reserve(utf16.size() + utf16.size() / 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = static_cast<char16_t>(utf16[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size()) {
            const char32_t low = static_cast<char16_t>(utf16[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        utf8::AppendChar(c, out);
    }
    return out;
}

}  // namespace base
