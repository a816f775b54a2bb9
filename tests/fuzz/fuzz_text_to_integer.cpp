// Checks TextToInteger against a second reading of the same rules written another way: the text
// is first split into its parts, then the digits are valued in 64 bits with the leading zeros
// dropped, and only then held against the limits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/line_insertion.h"

namespace {

struct Parts {
    bool negative = false;
    bool hex = false;
    std::string_view digits;
};

// The grammar: spaces* sign? prefix? digits, with nothing after the digits.
std::optional<Parts> Split(std::string_view text)
{
    Parts parts;
    const std::size_t firstNonSpace = text.find_first_not_of(' ');
    text.remove_prefix(firstNonSpace == std::string_view::npos ? text.size() : firstNonSpace);
    if (text.starts_with('-') || text.starts_with('+')) {
        parts.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            parts.hex = true;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    const std::string_view digitSet = parts.hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (text.empty() || text.find_first_not_of(digitSet) != std::string_view::npos) {
        return std::nullopt;
    }
    parts.digits = text;
    return parts;
}

std::optional<std::int32_t> ReferenceValue(std::string_view text)
{
    const std::optional<Parts> parts = Split(text);
    if (!parts) {
        return std::nullopt;
    }
    std::string_view digits = parts->digits;
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    if (digits.size() > (parts->hex ? 8U : 10U)) {
        return std::nullopt;
    }
    const std::int64_t magnitude = std::stoll(std::string(digits), nullptr, parts->hex ? 16 : 10);
    constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;
    std::int64_t value = 0;
    if (parts->hex) {
        // Two's complement in 32 bits, negated with wrap-around.
        value = magnitude >= kTwoTo32 / 2 ? magnitude - kTwoTo32 : magnitude;
        if (parts->negative) {
            value = -value;
            value = value >= kTwoTo32 / 2 ? value - kTwoTo32 : value;
        }
    } else {
        value = parts->negative ? -magnitude : magnitude;
        if (value < INT32_MIN || value > INT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(value);
}

[[noreturn]] void Mismatch(std::string_view text, const std::string& what)
{
    std::fprintf(stderr, "TextToInteger(\"%.*s\"): %s\n", static_cast<int>(text.size()),
                 text.data(), what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = ReferenceValue(text);
    try {
        const std::int32_t value = core::TextToInteger(text);
        if (!expected) {
            Mismatch(text, "converted to " + std::to_string(value) + ", expected failure");
        }
        if (value != *expected) {
            Mismatch(text, std::to_string(value) + " instead of " + std::to_string(*expected));
        }
    } catch (const core::EConvertError& e) {
        if (expected) {
            Mismatch(text, "failed, expected " + std::to_string(*expected));
        }
        const std::string message =
            std::string("'").append(text).append("' is not a valid integer value");
        if (e.Message() != message) {
            Mismatch(text, "message \"" + e.Message() + "\"");
        }
    }
    return 0;
}
