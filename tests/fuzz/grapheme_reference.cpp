#include "tests/fuzz/grapheme_reference.h"

#include <initializer_list>

#include "core/grapheme.h"

namespace tests::grapheme_reference {

namespace {

using core::grapheme::Break;
using core::grapheme::Properties;

bool IsOneOf(Break b, std::initializer_list<Break> set)
{
    for (const Break each : set) {
        if (b == each) {
            return true;
        }
    }
    return false;
}

// Whether there is a boundary between p[i - 1] and p[i], for 0 < i < p.size().
bool BreaksBefore(const std::vector<Properties>& p, std::size_t i)
{
    const Break before = p[i - 1].gcb;
    const Break after = p[i].gcb;
    // GB3, GB4, GB5
    if (before == Break::CR && after == Break::LF) {
        return false;
    }
    if (IsOneOf(before, {Break::Control, Break::CR, Break::LF})) {
        return true;
    }
    if (IsOneOf(after, {Break::Control, Break::CR, Break::LF})) {
        return true;
    }
    // GB6, GB7, GB8
    if (before == Break::L && IsOneOf(after, {Break::L, Break::V, Break::LV, Break::LVT})) {
        return false;
    }
    if (IsOneOf(before, {Break::LV, Break::V}) && IsOneOf(after, {Break::V, Break::T})) {
        return false;
    }
    if (IsOneOf(before, {Break::LVT, Break::T}) && after == Break::T) {
        return false;
    }
    // GB9, GB9a, GB9b
    if (IsOneOf(after, {Break::Extend, Break::ZWJ, Break::SpacingMark})) {
        return false;
    }
    if (before == Break::Prepend) {
        return false;
    }
    // GB11: \p{Extended_Pictographic} Extend* ZWJ × \p{Extended_Pictographic}
    if (before == Break::ZWJ && p[i].extendedPictographic) {
        std::size_t j = i - 1;
        while (j > 0 && p[j - 1].gcb == Break::Extend) {
            --j;
        }
        if (j > 0 && p[j - 1].extendedPictographic) {
            return false;
        }
    }
    // GB12, GB13: an odd number of regional indicators back to the start or a code point that is
    // not one.
    if (before == Break::RegionalIndicator && after == Break::RegionalIndicator) {
        std::size_t run = 0;
        for (std::size_t j = i; j > 0 && p[j - 1].gcb == Break::RegionalIndicator; --j) {
            ++run;
        }
        if (run % 2 == 1) {
            return false;
        }
    }
    return true;  // GB999
}

}  // namespace

std::vector<bool> ClusterStarts(const std::vector<char32_t>& codePoints)
{
    std::vector<Properties> properties;
    properties.reserve(codePoints.size());
    for (const char32_t c : codePoints) {
        properties.push_back(core::grapheme::PropertiesOf(c));
    }
    std::vector<bool> starts;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        starts.push_back(i == 0 || BreaksBefore(properties, i));  // GB1
    }
    return starts;
}

std::vector<std::size_t> ClusterOffsets(std::string_view line, base::utf8::Surrogates surrogates)
{
    std::vector<char32_t> codePoints;
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < line.size();) {
        const std::size_t length = base::utf8::CharLength(line.substr(offset), surrogates);
        codePoints.push_back(base::utf8::DecodeChar(line.substr(offset, length)));
        offsets.push_back(offset);
        offset += length;
    }
    const std::vector<bool> starts = ClusterStarts(codePoints);
    std::vector<std::size_t> clusters;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i]) {
            clusters.push_back(offsets[i]);
        }
    }
    clusters.push_back(line.size());  // GB2
    return clusters;
}

}  // namespace tests::grapheme_reference
