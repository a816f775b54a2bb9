#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/exception.h"

// Inserting one text into every non-empty line of a list at a character position.
//
// Texts are UTF-8 and positions count characters (see core/utf8.h), so each Cyrillic letter
// counts one, as does any other code point. TextEncoding::SingleByte counts one byte as one
// character instead, for callers that hold text in a single-byte code page such as 1251.

enum class TextEncoding { Utf8, SingleByte };

// Converts a position text to a signed 32-bit integer: leading spaces, one optional sign, an
// optional hexadecimal prefix ($, x, X, 0x, 0X), then digits up to the end of the text.
// Throws EConvertError("'<text>' is not a valid integer value") for anything else.
[[nodiscard]] std::int32_t TextToInteger(std::string_view text);

// Byte offset in `line` at which text inserted at `position` begins: after position - 1
// characters, clamped to the start and to the end of the line.
[[nodiscard]] std::size_t InsertionOffset(std::string_view line, std::int32_t position,
                                          TextEncoding encoding = TextEncoding::Utf8) noexcept;

// Puts `insertion` into `line` so that it begins at character `position` (counting from 1).
void InsertText(std::string_view insertion, std::string& line, std::int32_t position,
                TextEncoding encoding = TextEncoding::Utf8);

// One line: an empty line comes back unchanged without looking at the position text; any other
// line gets the position text converted (which may throw EConvertError) and the insertion.
[[nodiscard]] std::string InsertIntoLine(std::string_view line, std::string_view positionText,
                                         std::string_view insertionText,
                                         TextEncoding encoding = TextEncoding::Utf8);

// A list of lines read by index: the count is asked once, then lines 0..count-1 in order.
template <class T>
concept LineSource = requires(const T& source, std::size_t i) {
    { source.Count() } -> std::convertible_to<std::size_t>;
    { source.Line(i) } -> std::convertible_to<std::string_view>;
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
// The position text is converted once, at the first non-empty line, whether or not the
// insertion is empty. A one-view sink gets each changed line from one buffer reused for every
// line, so that no line costs a heap allocation once the buffer has grown to the longest result;
// a parts sink gets views of the line and the insertion, and nothing is copied.
template <LineSource Source, class Sink>
requires LineSink<Sink> || LinePartsSink<Sink>
void InsertIntoLines(const Source& source, std::string_view positionText,
                     std::string_view insertionText, Sink&& sink,
                     TextEncoding encoding = TextEncoding::Utf8)
{
    const auto count = static_cast<std::size_t>(source.Count());
    std::optional<std::int32_t> position;
    std::string buffer;
    for (std::size_t i = 0; i < count; ++i) {
        // Bound to a reference first: a source may hand out each line as a temporary string,
        // which has to outlive the view taken of it.
        auto&& held = source.Line(i);
        const std::string_view line = held;
        if (!line.empty() && !position) {
            position = TextToInteger(positionText);
        }
        if (line.empty() || insertionText.empty()) {
            if constexpr (LinePartsSink<Sink>) {
                sink(line, std::string_view(), std::string_view());
            } else {
                sink(line);
            }
            continue;
        }
        const std::size_t at = InsertionOffset(line, *position, encoding);
        if constexpr (LinePartsSink<Sink>) {
            sink(line.substr(0, at), insertionText, line.substr(at));
        } else {
            // Copied in by hand: three appends to a string cost a library call each per line.
            const std::size_t size = line.size() + insertionText.size();
            if (buffer.size() < size) {
                buffer.resize(size);
            }
            char* out = buffer.data();
            std::char_traits<char>::copy(out, line.data(), at);
            std::char_traits<char>::copy(out + at, insertionText.data(), insertionText.size());
            std::char_traits<char>::copy(out + at + insertionText.size(), line.data() + at,
                                         line.size() - at);
            sink(std::string_view(out, size));
        }
    }
}
