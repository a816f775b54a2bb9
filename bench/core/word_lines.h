#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fixed_random.h"

namespace bench {

// The letters of an alphabet written in `bytesEach` bytes a letter.
inline std::vector<std::string_view> Letters(std::string_view utf8, std::size_t bytesEach)
{
    std::vector<std::string_view> letters;
    for (std::size_t i = 0; i < utf8.size(); i += bytesEach) {
        letters.push_back(utf8.substr(i, bytesEach));
    }
    return letters;
}

// Appends one line's text, without its end: about one line in twenty empty, the others 1 to
// `maxWords` words of 3 to 10 letters each. With maxWords 1 a word list, with more short phrases.
inline void AppendWordLine(FixedRandom& random, const std::vector<std::string_view>& letters,
                           std::uint32_t maxWords, std::string& text)
{
    if (random.Below(20) == 0) {
        return;
    }
    const std::uint32_t words = 1 + random.Below(maxWords);
    for (std::uint32_t word = 0; word < words; ++word) {
        if (word != 0) {
            text += ' ';
        }
        for (std::uint32_t n = 3 + random.Below(8); n != 0; --n) {
            text += letters[random.Below(static_cast<std::uint32_t>(letters.size()))];
        }
    }
}

}  // namespace bench
