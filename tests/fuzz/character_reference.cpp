/*
 * Lists the offsets where the characters of a line begin and picks an insertion point from that
 * list. Clusters come from grapheme_reference; the other rules step through the line by one byte
 * or by one decoded sequence. Malformed input counts one byte at a time, so a step never passes
 * the end.
 */
#include "tests/fuzz/character_reference.h"

#include <algorithm>
#include <cstdint>

#include "tests/fuzz/grapheme_reference.h"

namespace tests::character_reference {

namespace {

// Bytes taken by the character at s[i]: a well-formed sequence by value, or one byte.
std::size_t CharBytes(std::string_view s, std::size_t i, base::utf8::Surrogates surrogates)
{
    const auto lead = static_cast<std::uint8_t>(s[i]);
    std::size_t length = 1;
    std::uint32_t codePoint = lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1FU;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0FU;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07U;
    } else {
        return 1;
    }
    // Must come before the loop, which reads up to s[i + length - 1].
    if (s.size() - i < length) {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 1;
        }
        // E2 82 AC goes 0x02, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3FU);
    }
    // Indexed by length. E0 9F BF decodes to 0x7FF, below 0x800, so it is overlong and counts as
    // one byte.
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < kSmallest[length] ||
        (surrogate && surrogates == base::utf8::Surrogates::Reject) || codePoint > 0x10FFFF) {
        return 1;
    }
    return length;
}

}  // namespace

std::vector<std::size_t> CharacterOffsets(std::string_view line, core::CharacterRule rule,
                                          base::utf8::Surrogates surrogates)
{
    if (rule == core::CharacterRule::Clusters) {
        return grapheme_reference::ClusterOffsets(line, surrogates);
    }
    std::vector<std::size_t> offsets{0};
    for (std::size_t i = 0; i < line.size();) {
        i += rule == core::CharacterRule::Bytes ? 1 : CharBytes(line, i, surrogates);
        offsets.push_back(i);
    }
    return offsets;
}

std::size_t InsertionPoint(std::string_view line, std::size_t keep, core::CharacterRule rule,
                           base::utf8::Surrogates surrogates)
{
    const std::vector<std::size_t> offsets = CharacterOffsets(line, rule, surrogates);
    // A count past the end gives the last offset: "aя" has 0, 1, 3, so keeping 5 gives 3.
    return offsets[std::min(keep, offsets.size() - 1)];
}

}  // namespace tests::character_reference
