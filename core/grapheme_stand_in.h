#pragma once

#include <cstddef>
#include <string_view>

#include "base/utf8.h"
#include "core/utf8.h"

// Until the cluster segmentation is in, the interface of core/grapheme.h with every code point a
// cluster of its own.
namespace grapheme {

class Scanner {
public:
    bool StartsCluster(char32_t /*c*/) noexcept { return true; }
    void Reset() noexcept {}
};

[[nodiscard]] inline std::size_t AdvanceClusters(
    std::string_view s, std::size_t count,
    utf8::Surrogates surrogates = utf8::Surrogates::Reject) noexcept
{
    return utf8::AdvanceChars(s, count, surrogates);
}

}  // namespace grapheme
