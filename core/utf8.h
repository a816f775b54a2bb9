#pragma once

#include <cstddef>
#include <string_view>

// Character counting over UTF-8 text. One character is one Unicode code point; a byte that does
// not begin a well-formed UTF-8 sequence counts as one character of its own, so that any byte
// string can be counted and split without losing or altering a byte.
namespace utf8 {

// Byte length of the character that starts at s[0] (1 to 4); 0 only for an empty s.
[[nodiscard]] std::size_t CharLength(std::string_view s) noexcept;

// Byte offset just after the first `count` characters of s, or s.size() when s holds fewer.
[[nodiscard]] std::size_t AdvanceChars(std::string_view s, std::size_t count) noexcept;

// Number of characters in s.
[[nodiscard]] std::size_t CountChars(std::string_view s) noexcept;

}  // namespace utf8
