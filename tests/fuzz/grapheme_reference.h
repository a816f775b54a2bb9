#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/utf8.h"

// A slow second segmentation into extended grapheme clusters, for checking the fast one: each
// rule of Unicode Standard Annex #29 is applied in the annex's order to the properties
// (grapheme::PropertiesOf) of the whole code-point sequence, looking back as far as a rule needs,
// with no state carried from one code point to the next and no shortcut.
namespace tests::grapheme_reference {

// For each code point, whether a cluster starts there; the first always does.
[[nodiscard]] std::vector<bool> ClusterStarts(const std::vector<char32_t>& codePoints);

// The byte offsets at which the clusters of `line` start, then line.size(); decoded as base/utf8.h
// does, so that a byte that begins no well-formed sequence is a code point of its own
// (utf8::kNotACodePoint).
[[nodiscard]] std::vector<std::size_t> ClusterOffsets(std::string_view line,
                                                      base::utf8::Surrogates surrogates);

}  // namespace tests::grapheme_reference
