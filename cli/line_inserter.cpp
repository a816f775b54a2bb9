#include "cli/line_inserter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "core/crlf_scan.h"
#include "core/utf8.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A character is judged by its own bytes, at most this many. So in a text that may go on, every
// character that starts at least this many bytes before the end of what is known of it is
// already certain, whatever follows.
constexpr std::size_t kMaxCharBytes = 4;

[[nodiscard]] std::size_t CountCharacters(std::string_view text, TextEncoding encoding) noexcept
{
    return encoding == TextEncoding::SingleByte ? text.size() : utf8::CountChars(text);
}

}  // namespace

LineInserter::LineInserter(std::int32_t position, std::string_view insertion, TextEncoding encoding,
                           ByteSink& sink, std::size_t bufferSize)
    : position_(position),
      insertion_(insertion),
      encoding_(encoding),
      sink_(sink),
      bufferSize_(std::max(bufferSize, kMinBufferSize)),
      // Zeroed so that reads past the end of the data read bytes with a value.
      input_(std::make_unique<char[]>(bufferSize_ + kPadding)),
      output_(std::make_unique_for_overwrite<char[]>(bufferSize_ + kPadding))
{
    if (insertion_.size() <= kFixedInsertion) {
        std::memcpy(paddedInsertion_, insertion_.data(), insertion_.size());
    }
}

void LineInserter::Transform(ByteSource& file)
{
    char* const input = input_.get();
    std::size_t used = 0;
    bool atFileStart = true;
    while (true) {
        const std::size_t read = file.Read(std::span<char>(input + used, bufferSize_ - used));
        if (read == 0) {
            break;
        }
        WriteLineBreakOwed();
        used += read;
        std::size_t start = 0;
        if (atFileStart) {
            if (encoding_ == TextEncoding::Utf8) {
                const std::string_view head(input, used);
                if (head.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(head)) {
                    continue;
                }
                if (head.starts_with(kByteOrderMark)) {
                    Write(kByteOrderMark);
                    start = kByteOrderMark.size();
                }
            }
            atFileStart = false;
        }
        start = TransformLines(start, used);
        used -= start;
        if (start != 0 && used != 0) {
            std::memmove(input, input + start, used);
        }
        if (used == bufferSize_) {
            used = TransformLongLineStart();
        }
    }
    TransformLastLine(std::string_view(input, used));
}

void LineInserter::Flush()
{
    if (outputUsed_ != 0) {
        sink_.Write(std::string_view(output_.get(), outputUsed_));
        outputUsed_ = 0;
    }
}

std::size_t LineInserter::TransformLines(std::size_t start, std::size_t end)
{
    const char* const input = input_.get();
    const auto findLineFeed = [&](std::size_t from) {
        const void* found = std::memchr(input + from, '\n', end - from);
        return found == nullptr ? end
                                : static_cast<std::size_t>(static_cast<const char*>(found) - input);
    };

    // A line begun in an earlier buffer: its insertion is written, or its position counted on.
    std::size_t lineStart = start;
    if (state_ != State::LineStart && start != end) {
        const std::size_t lf = findLineFeed(start);
        if (lf == end) {
            if (state_ == State::CopyingRest) {
                Write(std::string_view(input + start, end - start));
                wroteCr_ = input[end - 1] == '\r';
                return end;
            }
            return start;
        }
        lastBreakCrLf_ = lf > start ? input[lf - 1] == '\r' : wroteCr_;
        const std::string_view line(input + start, lf + 1 - start);
        if (state_ == State::CopyingRest) {
            Write(line);
        } else {
            Insert(line, line.size() - (lastBreakCrLf_ ? 2 : 1));
        }
        state_ = State::LineStart;
        lineStart = lf + 1;
    }

    // Between two insertion points the output is the input as it is, so each line costs one copy
    // of that stretch and one of the insertion, and an empty line none. The line feeds are found
    // 64 bytes at a time, and the copies are of a fixed size where they fit in the padding, so
    // that no line costs a library call. What the loop needs of the object is in locals: the
    // copies write through char pointers, which could alias the object's fields and would make
    // the compiler reload each of them for every line.
    static_assert(kPadding >= crlf::kBlock && kPadding >= kFixedCopy &&
                  kPadding >= kFixedInsertion);
    char* const output = output_.get();
    const std::size_t capacity = bufferSize_;
    const std::size_t keep = CharsBeforeInsertion(position_);
    const bool singleByte = encoding_ == TextEncoding::SingleByte;
    const std::string_view insertion = insertion_;
    char padded[kFixedInsertion];
    std::memcpy(padded, paddedInsertion_, kFixedInsertion);
    std::size_t used = outputUsed_;
    std::size_t copied = lineStart;
    bool crLf = lastBreakCrLf_;
    for (std::size_t block = lineStart; block < end; block += crlf::kBlock) {
        std::uint64_t feeds = crlf::LineFeeds(input + block);
        if (end - block < crlf::kBlock) {
            feeds &= (std::uint64_t{1} << (end - block)) - 1;
        }
        for (; feeds != 0; feeds &= feeds - 1) {
            const std::size_t lf = block + static_cast<std::size_t>(std::countr_zero(feeds));
            crLf = lf > lineStart && input[lf - 1] == '\r';
            const std::size_t contentSize = lf - lineStart - (crLf ? 1 : 0);
            if (contentSize != 0) {
                std::size_t at = lineStart + contentSize;
                if (keep < contentSize) {
                    at = lineStart +
                         (singleByte ? keep
                                     : utf8::AdvanceChars(
                                           std::string_view(input + lineStart, contentSize), keep));
                }
                const std::size_t stretch = at - copied;
                if (stretch + insertion.size() <= capacity - used) {
                    // In pieces of a fixed size: both copies end within `capacity` bytes of
                    // their buffer, so a piece that runs on past the end stays in the padding.
                    for (std::size_t piece = 0; piece < stretch; piece += kFixedCopy) {
                        std::memcpy(output + used + piece, input + copied + piece, kFixedCopy);
                    }
                    used += stretch;
                    if (insertion.size() <= kFixedInsertion) {
                        std::memcpy(output + used, padded, kFixedInsertion);
                    } else {
                        std::memcpy(output + used, insertion.data(), insertion.size());
                    }
                    used += insertion.size();
                } else {
                    outputUsed_ = used;
                    Write(std::string_view(input + copied, stretch));
                    Write(insertion);
                    used = outputUsed_;
                }
                copied = at;
            }
            lineStart = lf + 1;
        }
    }
    outputUsed_ = used;
    lastBreakCrLf_ = crLf;
    Write(std::string_view(input + copied, lineStart - copied));
    return lineStart;
}

std::size_t LineInserter::TransformLongLineStart()
{
    char* const input = input_.get();
    // Should its last byte be the CR of a CR LF, the line is one byte shorter than `held`; that
    // changes none of the characters found certain below, since CR is never part of another.
    const std::string_view held(input, bufferSize_);
    const std::int32_t position = state_ == State::InLongLine ? remainingPosition_ : position_;

    const std::size_t at = InsertionOffset(held, position, encoding_);
    if (at + kMaxCharBytes <= held.size()) {
        Write(held.substr(0, at));
        Write(insertion_);
        Write(held.substr(at));
        wroteCr_ = held.back() == '\r';
        state_ = State::CopyingRest;
        return 0;
    }

    // The insertion point lies past what is certain. Of the characters counted in `held`, at
    // most the last kMaxCharBytes - 1 start too near its end to be certain; all before them are
    // written, and the position is counted on from the first of them. `certain` is at most the
    // position - 1 characters before the insertion point, so the position left is at least 1.
    const std::size_t certain = CountCharacters(held, encoding_) - (kMaxCharBytes - 1);
    const std::size_t cut =
        InsertionOffset(held, static_cast<std::int32_t>(certain + 1), encoding_);
    Write(held.substr(0, cut));
    std::memmove(input, input + cut, held.size() - cut);
    remainingPosition_ = position - static_cast<std::int32_t>(certain);
    state_ = State::InLongLine;
    return held.size() - cut;
}

void LineInserter::TransformLastLine(std::string_view rest)
{
    if (state_ == State::CopyingRest) {
        state_ = State::LineStart;
    } else if (state_ == State::LineStart && rest.empty()) {
        return;
    } else {
        Insert(rest, rest.size());
    }
    lineBreakOwed_ = true;
}

void LineInserter::Insert(std::string_view line, std::size_t contentSize)
{
    const std::int32_t position = state_ == State::InLongLine ? remainingPosition_ : position_;
    const std::size_t at = InsertionOffset(line.substr(0, contentSize), position, encoding_);
    Write(line.substr(0, at));
    Write(insertion_);
    Write(line.substr(at));
    state_ = State::LineStart;
}

void LineInserter::Write(std::string_view bytes)
{
    if (bytes.size() > bufferSize_ - outputUsed_) {
        Flush();
        if (bytes.size() >= bufferSize_) {
            sink_.Write(bytes);
            return;
        }
    }
    if (!bytes.empty()) {
        std::memcpy(output_.get() + outputUsed_, bytes.data(), bytes.size());
        outputUsed_ += bytes.size();
    }
}

void LineInserter::WriteLineBreakOwed()
{
    if (lineBreakOwed_) {
        lineBreakOwed_ = false;
        Write(lastBreakCrLf_ ? std::string_view("\r\n") : std::string_view("\n"));
    }
}
