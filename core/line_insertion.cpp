#include "core/line_insertion.h"

#include <algorithm>
#include <utility>

#include "core/utf8.h"

namespace {

[[noreturn]] void ThrowNotAnInteger(std::string_view text)
{
    std::string message;
    message.reserve(text.size() + 30);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    throw EConvertError(std::move(message));
}

// Value of a digit in base 10 or 16, or -1.
[[nodiscard]] int DigitValue(char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::int32_t TextToInteger(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == n) {
        ThrowNotAnInteger(text);
    }

    // Checked before each digit, so the value never leaves 32 unsigned bits: a hexadecimal value
    // may use all of them, a decimal one needs one more than INT32_MAX for INT32_MIN.
    const std::uint32_t base = hex ? 16 : 10;
    const std::uint32_t limitBeforeDigit = hex ? 0x0FFFFFFF : 214748364;
    std::uint32_t value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i], hex);
        if (digit < 0 || value > limitBeforeDigit) {
            ThrowNotAnInteger(text);
        }
        value = value * base + static_cast<std::uint32_t>(digit);
    }

    if (hex) {
        // Two's complement: $80000000..$FFFFFFFF are negative, and "-" wraps around.
        return static_cast<std::int32_t>(negative ? 0U - value : value);
    }
    constexpr std::uint32_t kMaxMagnitude = 2147483647;
    if (value > kMaxMagnitude + (negative ? 1U : 0U)) {
        ThrowNotAnInteger(text);
    }
    return static_cast<std::int32_t>(negative ? 0U - value : value);
}

std::size_t InsertionOffset(std::string_view line, std::int32_t position,
                            TextEncoding encoding) noexcept
{
    // position - 1 characters stay in front; computed without forming position - 1 for INT32_MIN.
    const std::size_t keep = position < 1 ? 0 : static_cast<std::size_t>(position) - 1;
    if (encoding == TextEncoding::SingleByte) {
        return std::min(keep, line.size());
    }
    return utf8::AdvanceChars(line, keep);
}

void InsertText(std::string_view insertion, std::string& line, std::int32_t position,
                TextEncoding encoding)
{
    if (insertion.empty()) {
        return;
    }
    line.insert(InsertionOffset(line, position, encoding), insertion);
}

std::string InsertIntoLine(std::string_view line, std::string_view positionText,
                           std::string_view insertionText, TextEncoding encoding)
{
    if (line.empty()) {
        return {};
    }
    const std::int32_t position = TextToInteger(positionText);
    const std::size_t at = InsertionOffset(line, position, encoding);
    std::string result;
    result.reserve(line.size() + insertionText.size());
    result.append(line.substr(0, at)).append(insertionText).append(line.substr(at));
    return result;
}
