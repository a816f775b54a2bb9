#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "core/code_points.h"
#include "core/exception.h"
#include "core/grapheme.h"
#include "core/text_lines.h"

namespace core {

// Inserting one text into every non-empty line of a list at a character position.
//
// Texts are UTF-8 and positions count characters by one of these rules. In the rules for UTF-8 a
// byte that begins no well-formed sequence is one character of its own and passes unchanged.
enum class CharacterRule {
    // Extended grapheme clusters (core/grapheme.h): what a reader sees as one character, so that
    // "й" written as и and U+0306, a flag or an emoji sequence counts one and is never cut. What
    // the window program counts, and the default.
    Clusters,
    // Unicode code points, as sed, awk and python count them.
    CodePoints,
    // Bytes, for text held in a single-byte code page such as 1251, where a byte is a character.
    Bytes,
};

// Converts a position text to a signed 32-bit integer: leading spaces, one optional sign, an
// optional hexadecimal prefix ($, x, X, 0x, 0X), then digits up to the end of the text.
// Throws EConvertError("'<text>' is not a valid integer value") for anything else.
[[nodiscard]] std::int32_t TextToInteger(std::string_view text);

// Characters that stay in front of text inserted at `position`: position - 1, and none for a
// position below 1 (computed without forming position - 1 for INT32_MIN).
[[nodiscard]] constexpr std::size_t CharsBeforeInsertion(std::int32_t position) noexcept
{
    return position < 1 ? 0 : static_cast<std::size_t>(position) - 1;
}

// Byte offset just after the first `count` characters of `line`, or line.size() when it holds
// fewer: where an insertion goes. `surrogates` as in base/utf8.h. Inline because it runs once per
// line, and mostly returns at once from a run of ASCII or of letters at the start of the line.
[[nodiscard]] inline std::size_t AdvanceCharacters(
    std::string_view line, std::size_t count, CharacterRule rule,
    base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject) noexcept
{
    switch (rule) {
    case CharacterRule::Clusters:
        return grapheme::AdvanceClusters(line, count, surrogates);
    case CharacterRule::CodePoints:
        return code_points::AdvanceChars(line, count, surrogates);
    case CharacterRule::Bytes:
        break;
    }
    return std::min(count, line.size());
}

// Byte offset in `line` at which text inserted at `position` begins: after position - 1
// characters, clamped to the start and to the end of the line.
[[nodiscard]] std::size_t InsertionOffset(std::string_view line, std::int32_t position,
                                          CharacterRule rule = CharacterRule::Clusters) noexcept;

// Puts `insertion` into `line` so that it begins at character `position` (counting from 1).
void InsertText(std::string_view insertion, std::string& line, std::int32_t position,
                CharacterRule rule = CharacterRule::Clusters);

// One line: an empty line comes back unchanged without looking at the position text; any other
// line gets the position text converted (which may throw EConvertError) and the insertion.
[[nodiscard]] std::string InsertIntoLine(std::string_view line, std::string_view positionText,
                                         std::string_view insertionText,
                                         CharacterRule rule = CharacterRule::Clusters);

namespace detail {

// Copies `size` bytes from `from` to `to` with a few moves and no call when size <= 32: a library
// call per piece of every line costs more than the copy. Reads and writes only those bytes.
inline void CopyShort(char* to, const char* from, std::size_t size) noexcept
{
    if (size > 32) {
        std::char_traits<char>::copy(to, from, size);
    } else if (size > 16) {
        // Two copies that overlap when size < 32; the others below likewise.
        std::memcpy(to, from, 16);
        std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size != 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

}  // namespace detail

// A list of lines read by index: the count is asked once, then lines 0..count-1 in order.
template <class T>
concept LineSource = requires(const T& source, std::size_t i)
{
    {
        source.Count()
        } -> std::convertible_to<std::size_t>;
    {
        source.Line(i)
        } -> std::convertible_to<std::string_view>;
};

// Takes each resulting line; the view is valid only during the call.
template <class T>
concept LineSink = std::invocable<T&, std::string_view>;

// Takes each resulting line as three pieces to be joined: the text in front of the insertion,
// the insertion, the rest (an unchanged line comes as line, "", ""). A sink that appends the
// pieces saves copying every line once more; the views are valid only during the call.
template <class T>
concept LinePartsSink = std::invocable<T&, std::string_view, std::string_view, std::string_view>;

// Runs InsertIntoLine over every line of `source`, handing each result to `sink` before the
// next line is read. On EConvertError nothing more is read or handed on and the error leaves
// unchanged; the sink keeps what it had received. A sink that is a LinePartsSink gets the pieces
// even if it also takes one view.
//
// This is the operation for a list of lines held one by one; the lines of one CR LF text held
// whole go through the overload below, and a stream of bytes broken into lines through
// LineInserter (core/line_inserter.h). All of them find each insertion point by the same walker
// of the rule (AdvanceCharacters, or its walk resumed across buffers for a long line).
//
// The position text is converted once, at the first non-empty line, whether or not the
// insertion is empty. A one-view sink gets each changed line from one buffer reused for every
// line, so that no line costs a heap allocation once the buffer has grown to the longest result;
// a parts sink gets views of the line and the insertion, and nothing is copied.
template <LineSource Source, class Sink>
requires LineSink<Sink> || LinePartsSink<Sink>
void InsertIntoLines(const Source& source, std::string_view positionText,
                     std::string_view insertionText, Sink&& sink,
                     CharacterRule rule = CharacterRule::Clusters,
                     base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject)
{
    std::size_t keep = 0;
    std::string buffer;
    const auto handOn = [&](std::string_view line, bool change) {
        if (!change) {
            if constexpr (LinePartsSink<Sink>) {
                sink(line, std::string_view(), std::string_view());
            } else {
                sink(line);
            }
            return;
        }
        const std::size_t at = AdvanceCharacters(line, keep, rule, surrogates);
        if constexpr (LinePartsSink<Sink>) {
            sink(line.substr(0, at), insertionText, line.substr(at));
        } else {
            // Copied in by hand: three appends to a string cost a library call each per line.
            const std::size_t size = line.size() + insertionText.size();
            if (buffer.size() < size) {
                buffer.resize(size);
            }
            using detail::CopyShort;
            char* out = buffer.data();
            CopyShort(out, line.data(), at);
            CopyShort(out + at, insertionText.data(), insertionText.size());
            CopyShort(out + at + insertionText.size(), line.data() + at, line.size() - at);
            sink(std::string_view(out, size));
        }
    };

    const auto count = static_cast<std::size_t>(source.Count());
    std::size_t i = 0;
    // Up to the first non-empty line there is no position; from it on the loop below need not
    // ask for one.
    for (; i < count; ++i) {
        // Bound to a reference first: a source may hand out each line as a temporary string,
        // which has to outlive the view taken of it.
        auto&& held = source.Line(i);
        const std::string_view line = held;
        if (!line.empty()) {
            keep = CharsBeforeInsertion(TextToInteger(positionText));
            handOn(line, !insertionText.empty());
            ++i;
            break;
        }
        handOn(line, false);
    }
    const bool inserting = !insertionText.empty();
    for (; i < count; ++i) {
        auto&& held = source.Line(i);
        const std::string_view line = held;
        handOn(line, inserting && !line.empty());
    }
}

// A LineSink that appends each line and CR LF to `out`: the text of a multi-line edit box, as
// CrLfLines reads it.
class CrLfTextSink {
public:
    explicit CrLfTextSink(std::string& out) noexcept : out_(&out) {}
    void operator()(std::string_view line) const { out_->append(line).append("\r\n"); }
    [[nodiscard]] std::string& Text() const noexcept { return *out_; }

private:
    std::string* out_;
};

// InsertIntoLines over the lines of one CR LF text into a CrLfTextSink, the window's process
// command, with the same outcome, failures included: when the position text fails, the sink has
// taken the empty lines before the first non-empty one and the EConvertError goes on. Taken by
// LineInserter over the text as one piece, so that its lines are found 64 bytes at a time rather
// than handed over one by one; so `surrogates` may say that the text came from UTF-16 (see
// LineInserter::Transform). The sink's text grows at most once, to the exact size of the result.
void InsertIntoLines(const CrLfLines& source, std::string_view positionText,
                     std::string_view insertionText, CrLfTextSink sink,
                     CharacterRule rule = CharacterRule::Clusters,
                     base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject);

}  // namespace core
