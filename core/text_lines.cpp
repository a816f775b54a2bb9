/*
 * Walks a text block by block, using up a mask of the CR LF breaks found in each, and keeps its
 * place between calls so that reading upwards never rescans.
 */
#include "core/text_lines.h"

#include "core/crlf_scan.h"

namespace core {

void CrLfLines::Rewind() const noexcept
{
    nextIndex_ = 0;
    nextStart_ = 0;
    blockStart_ = 0;
    breaks_ = text_.empty() ? 0 : crlf::BlockBreaks(text_, 0);
    started_ = true;
}

std::size_t CrLfLines::Count() const noexcept
{
    if (text_.empty()) {
        return 0;
    }
    const bool endsWithBreak = text_.ends_with("\r\n");
    // "a\r\nb" has one break and an unended last line, so 1 + 1 = 2.
    return crlf::CountBreaks(text_) + (endsWithBreak ? 0 : 1);
}

std::size_t CrLfLines::NextBreak() const noexcept
{
    while (breaks_ == 0) {
        // No block follows this one; the state stays put, so a repeated call returns the size
        // again.
        if (text_.size() - blockStart_ <= crlf::kBlock) {
            return text_.size();
        }
        blockStart_ += crlf::kBlock;
        breaks_ = crlf::BlockBreaks(text_, blockStart_);
    }
    const auto bit = static_cast<std::size_t>(std::countr_zero(breaks_));
    // Clears the lowest set bit, the break being returned.
    breaks_ &= breaks_ - 1;
    return blockStart_ + bit;
}

std::string_view CrLfLines::FindLine(std::size_t i) const noexcept
{
    // The scan only moves forward, so an earlier line means starting over.
    if (i < nextIndex_ || !started_) {
        Rewind();
    }
    while (true) {
        const std::size_t start = nextStart_;
        const std::size_t end = NextBreak();
        if (end == text_.size()) {
            // The last line: the position stays on it, and any line past it is empty.
            return i == nextIndex_ ? text_.substr(start) : std::string_view();
        }
        nextStart_ = end + 2;
        if (nextIndex_++ == i) {
            return text_.substr(start, end - start);
        }
    }
}

}  // namespace core
