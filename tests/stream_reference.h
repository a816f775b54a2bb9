#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "tests/plain_split.h"

namespace tests {

// What a LineInserter must write, worked out a whole line at a time from a plain split of each
// input, with no buffers to get wrong.

struct StreamInput {
    std::string_view text;
    // The source fails once this many bytes are out: the input ends there.
    std::size_t failAt = std::string_view::npos;
    base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject;
};

// `insertionPoint(content, keep, surrogates)` says where text goes that is inserted after `keep`
// characters of a line's content.
template <class InsertionPoint>
[[nodiscard]] std::string ReferenceOutput(const std::vector<StreamInput>& inputs,
                                          std::int32_t position, std::string_view insertion,
                                          core::CharacterRule rule, core::LineFormat format,
                                          InsertionPoint insertionPoint)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const std::size_t keep = core::CharsBeforeInsertion(position);
    const bool textFile = format == core::LineFormat::TextFile;
    std::string result;
    std::string_view owed;
    std::string_view lastBreak = "\n";
    for (const StreamInput& input : inputs) {
        std::string_view text = input.text.substr(0, input.failAt);
        if (text.empty()) {
            continue;
        }
        result += owed;
        owed = {};
        if (textFile && rule != core::CharacterRule::Bytes && text.starts_with(kByteOrderMark)) {
            result += kByteOrderMark;
            text.remove_prefix(kByteOrderMark.size());
        }
        for (const PlainLine& line : textFile ? PlainLfSplit(text) : PlainCrLfSplit(text)) {
            const std::string_view content = line.content;
            if (!content.empty()) {
                const std::size_t at = insertionPoint(content, keep, input.surrogates);
                result.append(content.substr(0, at)).append(insertion).append(content.substr(at));
            }
            if (!textFile) {
                result += "\r\n";
            } else if (line.lineBreak.empty()) {
                owed = lastBreak;
            } else {
                result += line.lineBreak;
                lastBreak = line.lineBreak;
            }
        }
    }
    return result;
}

}  // namespace tests
