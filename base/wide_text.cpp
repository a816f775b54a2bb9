#include "base/wide_text.h"

#include <cstdint>
#include <type_traits>

#include "base/utf8.h"

namespace base {
namespace {

// Each conversion runs twice over its text: once counting, so that the result is allocated at
// its exact size, and once writing. A list of a million lines is converted whole, and a
// guessed size would hold up to three times the memory the result needs.
struct Counter {
    std::size_t size = 0;
    void push_back(wchar_t /*unit*/) noexcept { ++size; }
};

struct UnitWriter {
    wchar_t* next;
    void push_back(wchar_t unit) noexcept { *next++ = unit; }
};

struct ByteCounter {
    std::size_t size = 0;
    void push_back(char /*byte*/) noexcept { ++size; }
};

// Appends the UTF-8 form of c to whatever counts or stores the bytes.
template <class Out>
void AppendUtf8(char32_t c, Out& out)
{
    if constexpr (std::is_same_v<Out, std::string>) {
        utf8::AppendChar(c, out);
    } else {
        out.size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
}

template <class Out>
void Utf8ToUtf16(std::string_view utf8, Out& out) noexcept(!std::is_same_v<Out, std::wstring>)
{
    constexpr char32_t kReplacement = 0xFFFD;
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
        PutUtf16(c, [&out](char32_t unit) { out.push_back(static_cast<wchar_t>(unit)); });
    }
}

template <class Out>
void Utf16ToUtf8(std::wstring_view utf16, Out& out)
{
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = static_cast<char16_t>(utf16[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (IsHighSurrogate(c) && i + 1 < utf16.size()) {
            const char32_t low = static_cast<char16_t>(utf16[i + 1]);
            if (IsLowSurrogate(low)) {
                c = CombineSurrogates(c, low);
                ++i;
            }
        }
        AppendUtf8(c, out);
    }
}

}  // namespace

std::wstring ToWide(std::string_view utf8)
{
    std::wstring out;
    out.reserve(WideLength(utf8));
    Utf8ToUtf16(utf8, out);
    return out;
}

std::size_t WideLength(std::string_view utf8) noexcept
{
    Counter count;
    Utf8ToUtf16(utf8, count);
    return count.size;
}

void ToWide(std::string_view utf8, wchar_t* out) noexcept
{
    UnitWriter writer{out};
    Utf8ToUtf16(utf8, writer);
}

std::string ToUtf8(std::wstring_view utf16)
{
    ByteCounter count;
    Utf16ToUtf8(utf16, count);
    std::string out;
    out.reserve(count.size);
    Utf16ToUtf8(utf16, out);
    return out;
}

}  // namespace base
