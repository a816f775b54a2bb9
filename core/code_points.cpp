/*
 * Counts the characters of UTF-8 text by stepping over one whole sequence at a time, sparing ASCII
 * the CharLength call.
 */
#include "core/code_points.h"

namespace core::code_points {

std::size_t CountChars(std::string_view s) noexcept
{
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < s.size(); ++count) {
        offset += static_cast<unsigned char>(s[offset]) < 0x80
                      ? 1
                      : base::utf8::CharLength(s.substr(offset));
    }
    return count;
}

}  // namespace core::code_points
