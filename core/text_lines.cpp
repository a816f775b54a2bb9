#include "core/text_lines.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the break search reads eight bytes at a time as a little-endian word");

namespace {

constexpr std::size_t kBlock = 64;

// Each byte of the result is 0x80 where that byte of v is zero, else 0.
[[nodiscard]] constexpr std::uint64_t ZeroBytes(std::uint64_t v) noexcept
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

[[nodiscard]] std::uint64_t Load8(const char* p) noexcept
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Bit k set when a CR LF starts at text[start + k], for k < 64. Eight bytes are compared at once
// with plain integer arithmetic, which every compiler and target of ours handles alike.
[[nodiscard]] std::uint64_t BreakMask(std::string_view text, std::size_t start) noexcept
{
    std::uint64_t mask = 0;
    const char* p = text.data() + start;
    if (text.size() - start > kBlock) {
        for (std::size_t k = 0; k < kBlock; k += 8) {
            const std::uint64_t pairs = ZeroBytes(Load8(p + k) ^ 0x0D0D0D0D0D0D0D0DU) &
                                        ZeroBytes(Load8(p + k + 1) ^ 0x0A0A0A0A0A0A0A0AU);
            // Gathers the top bit of each byte into one byte.
            mask |= (((pairs >> 7) * 0x0102040810204080U) >> 56) << k;
        }
        return mask;
    }
    for (std::size_t k = 0; start + k + 1 < text.size(); ++k) {
        if (p[k] == '\r' && p[k + 1] == '\n') {
            mask |= std::uint64_t{1} << k;
        }
    }
    return mask;
}

// Written as a plain loop over fixed-size blocks with a byte-wide tally so that the compiler
// turns it into vector compares: counting is one fast pass even over millions of short lines.
[[nodiscard]] std::size_t CountCrLf(std::string_view text) noexcept
{
    // Breaks cannot overlap, so 255 pairs hold at most 128 of them: the byte never overflows.
    constexpr std::size_t kTallyBlock = 255;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t pairs = text.size() < 2 ? 0 : text.size() - 1;
    std::size_t count = 0;
    for (std::size_t start = 0; start < pairs; start += kTallyBlock) {
        const std::size_t end = pairs - start < kTallyBlock ? pairs : start + kTallyBlock;
        unsigned char tally = 0;
        for (std::size_t i = start; i < end; ++i) {
            tally =
                static_cast<unsigned char>(tally + ((bytes[i] == '\r') & (bytes[i + 1] == '\n')));
        }
        count += tally;
    }
    return count;
}

}  // namespace

CrLfLines::CrLfLines(std::string_view text) noexcept : text_(text) { Rewind(); }

void CrLfLines::Rewind() const noexcept
{
    nextIndex_ = 0;
    nextStart_ = 0;
    blockStart_ = 0;
    breaks_ = BreakMask(text_, 0);
}

std::size_t CrLfLines::Count() const noexcept
{
    if (text_.empty()) {
        return 0;
    }
    const bool endsWithBreak = text_.ends_with("\r\n");
    return CountCrLf(text_) + (endsWithBreak ? 0 : 1);
}

std::size_t CrLfLines::NextBreak() const noexcept
{
    while (breaks_ == 0) {
        if (text_.size() - blockStart_ <= kBlock) {
            return text_.size();
        }
        blockStart_ += kBlock;
        breaks_ = BreakMask(text_, blockStart_);
    }
    const auto bit = static_cast<std::size_t>(std::countr_zero(breaks_));
    breaks_ &= breaks_ - 1;
    return blockStart_ + bit;
}

std::string_view CrLfLines::Line(std::size_t i) const noexcept
{
    if (i < nextIndex_) {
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
