#include "core/line_insertion.h"

#include <stdexcept>
#include <utility>

#include "core/crlf_scan.h"
#include "core/line_inserter.h"

namespace core {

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

void InsertIntoLines(const CrLfLines& source, std::string_view positionText,
                     std::string_view insertionText, CrLfTextSink sink, CharacterRule rule,
                     base::utf8::Surrogates surrogates)
{
    const std::string_view text = source.Text();
    std::string& out = sink.Text();
    // The empty lines in front need no position: they go out before it is converted.
    std::size_t start = 0;
    while (text.substr(start, 2) == "\r\n") {
        start += 2;
    }
    if (start == text.size()) {
        out.append(text);
        return;
    }

    // The result's exact size, so that `out` grows once and no more than a caller may have
    // reserved for it: every line from `start` on is non-empty but those that follow a break at
    // once, and a last line without a break gets one.
    const std::string_view rest = text.substr(start);
    const bool endsWithBreak = text.ends_with("\r\n");
    const std::size_t unchangedSize = out.size() + text.size() + (endsWithBreak ? 0 : 2);
    std::size_t changed = 0;
    if (!insertionText.empty()) {
        const crlf::BreakCounts breaks = crlf::CountBreaksAndDoubles(rest);
        changed = breaks.all - breaks.doubled + (endsWithBreak ? 0 : 1);
        if (changed > (out.max_size() - unchangedSize) / insertionText.size()) {
            throw std::length_error("InsertIntoLines: result too long");
        }
    }
    out.reserve(unchangedSize + changed * insertionText.size());

    out.append(text.substr(0, start));
    const std::int32_t position = TextToInteger(positionText);
    AppendingSink appending(out);
    // Buffers no larger than the text: a short one costs no more than it needs.
    LineInserter inserter(position, insertionText, rule, LineFormat::EditBox, appending,
                          std::min(rest.size(), LineInserter::kDefaultBufferSize));
    inserter.Transform(rest, surrogates);
    inserter.Flush();
}

}  // namespace core
