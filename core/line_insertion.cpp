#include "core/line_insertion.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/crlf_scan.h"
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

// Copies of fixed size, a few moves with no loop or call and no branch on the exact size, so
// that lines of varying length cost no mispredicted branch. They read and write past the end of
// what they copy, so they are taken only where both ends have that room.
constexpr std::size_t kFixedCopy = 64;
constexpr std::size_t kFixedInsertion = 32;

// Writes the result of the lines from text[start] on, which is not the start of a break, into
// [to, end), which is exactly its size. A plain function with its state in locals, which the
// compiler keeps in registers.
void WriteCrLfLines(std::string_view text, std::size_t start, std::size_t keep,
                    std::string_view insertion, TextEncoding encoding, char* to,
                    char* const end) noexcept
{
    const std::size_t n = text.size();
    // A short insertion, followed by anything, for the copy of fixed size.
    char padded[kFixedInsertion] = {};
    if (insertion.size() <= kFixedInsertion) {
        std::memcpy(padded, insertion.data(), insertion.size());
    }
    const auto room = [&to, end] { return static_cast<std::size_t>(end - to); };

    // Copies the text from where the last copy stopped up to `upTo`. The result has at least as
    // many bytes to go as the text, so a fixed-size copy that stays within the text stays within
    // the result too.
    std::size_t copied = start;
    const auto copy = [&](std::size_t upTo) {
        const std::size_t size = upTo - copied;
        const char* from = text.data() + copied;
        if (size <= kFixedCopy && n - copied >= kFixedCopy) {
            std::memcpy(to, from, kFixedCopy);
        } else {
            std::memcpy(to, from, size);
        }
        to += size;
        copied = upTo;
    };
    // The non-empty line text[lineStart, lineEnd).
    const auto insert = [&](std::size_t lineStart, std::size_t lineEnd) {
        const std::size_t size = lineEnd - lineStart;
        std::size_t at = size;
        if (keep < size) {
            at = encoding == TextEncoding::SingleByte
                     ? keep
                     : utf8::AdvanceChars(std::string_view(text.data() + lineStart, size), keep);
        }
        copy(lineStart + at);
        if (insertion.size() <= kFixedInsertion && room() >= kFixedInsertion) {
            std::memcpy(to, padded, kFixedInsertion);
        } else {
            std::memcpy(to, insertion.data(), insertion.size());
        }
        to += insertion.size();
    };

    std::size_t lineStart = start;
    for (std::size_t block = start;; block += crlf::kBlock) {
        for (std::uint64_t breaks = crlf::BlockBreaks(text, block); breaks != 0;
             breaks &= breaks - 1) {
            const std::size_t lineEnd = block + static_cast<std::size_t>(std::countr_zero(breaks));
            if (lineEnd != lineStart) {
                insert(lineStart, lineEnd);
            }
            lineStart = lineEnd + 2;
        }
        if (n - block <= crlf::kBlock) {
            break;
        }
    }
    if (lineStart < n) {
        insert(lineStart, n);
    }
    copy(n);
    if (!text.ends_with("\r\n")) {
        to[0] = '\r';
        to[1] = '\n';
    }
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

void InsertIntoCrLfText(std::string_view text, std::string_view positionText,
                        std::string_view insertionText, std::string& out, TextEncoding encoding)
{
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
    const std::size_t base = out.size();
    const std::size_t unchangedSize = text.size() + (endsWithBreak ? 0 : 2);
    std::size_t changed = 0;
    if (!insertionText.empty()) {
        const crlf::BreakCounts breaks = crlf::CountBreaksAndDoubles(rest);
        changed = breaks.all - breaks.doubled + (endsWithBreak ? 0 : 1);
        if (changed > (out.max_size() - base - unchangedSize) / insertionText.size()) {
            throw std::length_error("InsertIntoCrLfText: result too long");
        }
    }
    const std::size_t size = base + unchangedSize + changed * insertionText.size();
    out.reserve(size);

    out.append(text.substr(0, start));
    const std::size_t keep = CharsBeforeInsertion(TextToInteger(positionText));
    if (insertionText.empty()) {
        out.append(rest);
        if (!endsWithBreak) {
            out.append("\r\n");
        }
        return;
    }
    out.resize(size);
    WriteCrLfLines(text, start, keep, insertionText, encoding, out.data() + base + start,
                   out.data() + size);
}
