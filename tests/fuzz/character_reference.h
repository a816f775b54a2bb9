#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "core/line_insertion.h"

// Where the characters of a line begin, worked out with none of the program's fast paths: code
// points decoded by value (not by the byte ranges base/utf8 checks), clusters by the slow
// rule-by-rule segmentation of tests/fuzz/grapheme_reference.h.
namespace tests::character_reference {

// The byte offsets at which the characters of `line` begin under `rule`, then line.size().
// `surrogates` as in base/utf8.h.
[[nodiscard]] std::vector<std::size_t> CharacterOffsets(std::string_view line,
                                                        core::CharacterRule rule,
                                                        base::utf8::Surrogates surrogates);

// Where text goes that is inserted after `keep` characters of `line`.
[[nodiscard]] std::size_t InsertionPoint(std::string_view line, std::size_t keep,
                                         core::CharacterRule rule,
                                         base::utf8::Surrogates surrogates);

// The rule that the two low bits of a fuzz input's byte name; clusters, the default, twice.
[[nodiscard]] constexpr core::CharacterRule RuleOf(unsigned bits) noexcept
{
    constexpr core::CharacterRule kRules[] = {
        core::CharacterRule::Clusters, core::CharacterRule::CodePoints, core::CharacterRule::Bytes,
        core::CharacterRule::Clusters};
    return kRules[bits & 3];
}

}  // namespace tests::character_reference
