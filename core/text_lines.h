#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace core {

// The lines of one text broken by CR LF, as a multi-line edit box holds them; a LineSource.
//
// Only the pair CR LF breaks a line: a lone CR or LF is part of the line it stands in. A text
// that ends with CR LF has no empty line after it, so "" has no lines, "a\r\n" one, and
// "a\r\n\r\n" two, the second empty.
//
// The object views the text without owning it. Reading lines in ascending order costs one pass
// over the text in all, since the object remembers where it stopped; that memory makes a const
// object unsafe to read from two threads at once.
class CrLfLines {
public:
    // Finds nothing yet: the first line read starts the scan, so that a caller that takes the
    // text whole (InsertIntoLines into a CrLfTextSink) pays for no scan.
    explicit CrLfLines(std::string_view text) noexcept : text_(text) {}

    [[nodiscard]] std::size_t Count() const noexcept;

    // The text the lines are read from.
    [[nodiscard]] std::string_view Text() const noexcept { return text_; }

    // Line i without its break; an empty view when i >= Count().
    [[nodiscard]] std::string_view Line(std::size_t i) const noexcept
    {
        // Inline for the common call, the next line in order with its break already found; the
        // rest goes out of line.
        if (i == nextIndex_ && breaks_ != 0) {
            const std::size_t start = nextStart_;
            const std::size_t end =
                blockStart_ + static_cast<std::size_t>(std::countr_zero(breaks_));
            breaks_ &= breaks_ - 1;
            nextStart_ = end + 2;
            ++nextIndex_;
            return std::string_view(text_.data() + start, end - start);
        }
        return FindLine(i);
    }

private:
    void Rewind() const noexcept;

    [[nodiscard]] std::string_view FindLine(std::size_t i) const noexcept;

    // Offset of the CR of the next break not yet passed, or the size of the text when none is
    // left.
    [[nodiscard]] std::size_t NextBreak() const noexcept;

    std::string_view text_;
    // Line nextIndex_ starts at nextStart_. The breaks are found 64 bytes at a time: bit k of
    // breaks_ is set when a break not yet passed starts at blockStart_ + k.
    mutable std::size_t nextIndex_ = 0;
    mutable std::size_t nextStart_ = 0;
    mutable std::size_t blockStart_ = 0;
    mutable std::uint64_t breaks_ = 0;
    // Whether breaks_ holds the first block's breaks, or a later one's.
    mutable bool started_ = false;
};

}  // namespace core
