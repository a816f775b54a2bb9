#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/exception.h"

// Windows code page 1251, the single-byte Cyrillic code page of legacy Russian text files.
namespace core::cp1251 {

// A text that cp1251 cannot hold; the message names the first character that is the cause.
class UnencodableError : public core::Exception {
public:
    UnencodableError(std::string message, std::string_view character)
        : core::Exception(std::move(message)), character_(character)
    {
    }

    // The UTF-8 of that character, or the one byte that is not UTF-8, for a caller that words
    // its own message.
    [[nodiscard]] const std::string& Character() const noexcept { return character_; }

private:
    std::string character_;
};

// Converts UTF-8 text to cp1251, one byte per character. Throws UnencodableError for a character
// that cp1251 has no byte for, and for a byte that is not part of well-formed UTF-8.
[[nodiscard]] std::string FromUtf8(std::string_view utf8);

// Converts cp1251 text to UTF-8, for showing it on a console; the one byte cp1251 leaves
// unassigned (0x98) becomes U+FFFD.
[[nodiscard]] std::string ToUtf8(std::string_view text);

}  // namespace core::cp1251
