#include "core/line_inserter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <span>

#include "core/crlf_scan.h"

namespace core {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A character is judged by its own bytes, at most this many. So in a line that may go on, every
// character that starts at least this many bytes before the end of what is known of it is
// already certain, whatever follows; so is its place among the clusters, which depends only on
// what comes before it. (A CR is certain there too: the LF that would make it a line break would
// be known.)
constexpr std::size_t kMaxCharBytes = 4;

}  // namespace

void LineInserter::Counter::Reset(std::size_t keep) noexcept
{
    left_ = keep;
    clusters_ = grapheme::Walker();
}

WalkStop LineInserter::Counter::Walk(std::string_view piece, std::size_t limit, CharacterRule rule,
                                     base::utf8::Surrogates surrogates) noexcept
{
    switch (rule) {
    case CharacterRule::Clusters:
        return clusters_.Walk(piece, 0, limit, left_, surrogates);
    case CharacterRule::CodePoints:
        return code_points::Walker::Walk(piece, 0, limit, left_, surrogates);
    case CharacterRule::Bytes:
        break;
    }
    if (left_ < limit) {
        return {left_, true};
    }
    left_ -= limit;
    return {limit, false};
}

LineInserter::LineInserter(std::int32_t position, std::string_view insertion, CharacterRule rule,
                           LineFormat format, ByteSink& sink, std::size_t bufferSize)
    : keep_(CharsBeforeInsertion(position)),
      insertion_(insertion),
      rule_(rule),
      format_(format),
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

void LineInserter::Transform(ByteSource& source, base::utf8::Surrogates surrogates)
{
    BeginInput(surrogates);
    TransformFrom(source);
}

void LineInserter::Transform(std::string_view text, base::utf8::Surrogates surrogates)
{
    BeginInput(surrogates);
    Feed(text);
    EndInput();
}

void LineInserter::BeginInput(base::utf8::Surrogates surrogates) noexcept
{
    surrogates_ = surrogates;
    used_ = 0;
    atStart_ = Start::Yes;
}

std::span<char> LineInserter::InputSpace() noexcept
{
    return {input_.get() + used_, bufferSize_ - used_};
}

void LineInserter::Feed(std::string_view bytes)
{
    // The first bytes of an input, which may hold a byte-order mark, and the rest of a line begun
    // before, up to its line feed, go through the input buffer.
    if (atStart_ == Start::Yes || used_ != 0 || state_ != State::LineStart) {
        const std::size_t lineFeed = bytes.find('\n');
        const std::size_t head = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
        FeedThroughBuffer(bytes.substr(0, head));
        bytes.remove_prefix(head);
    }
    // Then the lines that end well before the end of the bytes are read where they lie, with no
    // copy: the loop over lines reads up to kPadding bytes past what it handles, which the bytes
    // themselves hold there. The rest waits in the input buffer for what comes next.
    if (bytes.size() > 2 * kPadding && atStart_ == Start::No && used_ == 0 &&
        state_ == State::LineStart) {
        WriteLineBreakOwed();
        bytes.remove_prefix(TransformLines(bytes.data(), 0, bytes.size() - kPadding));
    }
    FeedThroughBuffer(bytes);
}

void LineInserter::FeedThroughBuffer(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::span<char> space = InputSpace();
        const std::size_t count = std::min(space.size(), bytes.size());
        std::memcpy(space.data(), bytes.data(), count);
        bytes.remove_prefix(count);
        CommitInput(count);
    }
}

void LineInserter::CommitInput(std::size_t count)
{
    if (count == 0) {
        return;
    }
    char* const input = input_.get();
    WriteLineBreakOwed();
    used_ += count;
    std::size_t lineStart = 0;
    if (atStart_ == Start::Yes) {
        const std::string_view head(input, used_);
        if (format_ == LineFormat::TextFile && rule_ != CharacterRule::Bytes &&
            head.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(head)) {
            return;
        }
        lineStart = SkipByteOrderMark(head);
        atStart_ = Start::No;
    }
    lineStart = TransformLines(input, lineStart, used_);
    used_ -= lineStart;
    if (lineStart != 0 && used_ != 0) {
        std::memmove(input, input + lineStart, used_);
    }
    if (used_ == bufferSize_) {
        used_ = TransformLongLineStart();
    }
}

void LineInserter::EndInput()
{
    TransformLastLine(std::string_view(input_.get(), used_));
    used_ = 0;
    atStart_ = Start::No;
}

void LineInserter::Flush()
{
    if (outputUsed_ != 0) {
        sink_.Write(std::string_view(output_.get(), outputUsed_));
        outputUsed_ = 0;
    }
}

std::string_view LineInserter::OwedLineBreak() const noexcept
{
    if (!lineBreakOwed_) {
        return {};
    }
    return lastBreakCrLf_ ? std::string_view("\r\n") : std::string_view("\n");
}

void LineInserter::TransformFrom(ByteSource& source)
{
    std::exception_ptr failure;
    while (true) {
        std::size_t read = 0;
        try {
            read = source.Read(InputSpace());
        } catch (...) {
            failure = std::current_exception();
        }
        if (read == 0) {
            break;
        }
        CommitInput(read);
    }
    EndInput();
    if (failure) {
        Flush();
        std::rethrow_exception(failure);
    }
}

std::size_t LineInserter::SkipByteOrderMark(std::string_view head)
{
    if (format_ != LineFormat::TextFile || rule_ == CharacterRule::Bytes ||
        !head.starts_with(kByteOrderMark)) {
        return 0;
    }
    Write(kByteOrderMark);
    return kByteOrderMark.size();
}

std::size_t LineInserter::TransformLines(const char* input, std::size_t start, std::size_t end)
{
    // A line begun in an earlier buffer: its insertion is written, or its position counted on.
    std::size_t lineStart = start;
    if (state_ != State::LineStart && start != end) {
        // Whether the byte before `start`, written already, was a CR.
        const bool afterCr = state_ == State::CopyingRest && wroteCr_;
        std::size_t from = start;
        const void* found = nullptr;
        std::size_t lf = end;
        bool crLf = false;
        while ((found = std::memchr(input + from, '\n', end - from)) != nullptr) {
            lf = static_cast<std::size_t>(static_cast<const char*>(found) - input);
            crLf = lf > start ? input[lf - 1] == '\r' : afterCr;
            if (format_ == LineFormat::TextFile || crLf) {
                break;
            }
            from = lf + 1;
        }
        if (found == nullptr) {
            if (state_ == State::CopyingRest) {
                Write(std::string_view(input + start, end - start));
                wroteCr_ = input[end - 1] == '\r';
                return end;
            }
            return start;
        }
        if (format_ == LineFormat::TextFile) {
            lastBreakCrLf_ = crLf;
        }
        const std::size_t breakStart = crLf && lf > start ? lf - 1 : lf;
        if (state_ == State::CopyingRest) {
            Write(std::string_view(input + start, lf + 1 - start));
            state_ = State::LineStart;
        } else {
            FinishCountedLine(std::string_view(input + start, breakStart - start),
                              std::string_view(input + breakStart, lf + 1 - breakStart));
        }
        lineStart = lf + 1;
    }

    const auto forRule = [&]<LineFormat kFormat>() {
        switch (rule_) {
        case CharacterRule::Clusters:
            return TransformWholeLines<kFormat, CharacterRule::Clusters>(input, lineStart, end);
        case CharacterRule::CodePoints:
            return TransformWholeLines<kFormat, CharacterRule::CodePoints>(input, lineStart, end);
        case CharacterRule::Bytes:
            break;
        }
        return TransformWholeLines<kFormat, CharacterRule::Bytes>(input, lineStart, end);
    };
    return format_ == LineFormat::TextFile ? forRule.operator()<LineFormat::TextFile>()
                                           : forRule.operator()<LineFormat::EditBox>();
}

template <LineFormat kFormat, CharacterRule kRule>
std::size_t LineInserter::TransformWholeLines(const char* input, std::size_t lineStart,
                                              std::size_t end)
{
    // Between two insertion points the output is the input as it is, so each line costs one copy
    // of that stretch and one of the insertion, and an empty line none. The line breaks are found
    // 64 bytes at a time, and the copies are of a fixed size where they fit in the padding, so
    // that no line costs a library call. What the loop needs of the object is in locals: the
    // copies write through char pointers, which could alias the object's fields and would make
    // the compiler reload each of them for every line.
    static_assert(kPadding >= crlf::kBlock && kPadding >= kFixedCopy &&
                  kPadding >= kFixedInsertion);
    char* const output = output_.get();
    const std::size_t capacity = bufferSize_;
    const std::size_t keep = keep_;
    const base::utf8::Surrogates surrogates = surrogates_;
    const std::string_view insertion = insertion_;
    char padded[kFixedInsertion];
    std::memcpy(padded, paddedInsertion_, kFixedInsertion);
    std::size_t used = outputUsed_;
    std::size_t copied = lineStart;
    bool crLf = lastBreakCrLf_;
    for (std::size_t block = lineStart; block < end; block += crlf::kBlock) {
        // Bit k for a break at block + k that lies wholly before `end`.
        std::uint64_t breaks = 0;
        if constexpr (kFormat == LineFormat::TextFile) {
            breaks = crlf::LineFeeds(input + block);
            if (end - block < crlf::kBlock) {
                breaks &= (std::uint64_t{1} << (end - block)) - 1;
            }
        } else {
            breaks = crlf::fastest::Breaks64(input + block);
            if (end - block <= crlf::kBlock) {
                breaks &= (std::uint64_t{1} << (end - block - 1)) - 1;
            }
        }
        for (; breaks != 0; breaks &= breaks - 1) {
            const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(breaks));
            std::size_t contentSize = at - lineStart;
            std::size_t next = at + 2;
            if constexpr (kFormat == LineFormat::TextFile) {
                crLf = at > lineStart && input[at - 1] == '\r';
                contentSize -= crLf ? 1 : 0;
                next = at + 1;
            }
            if (contentSize != 0) {
                const std::size_t insertAt =
                    lineStart + AdvanceCharacters(std::string_view(input + lineStart, contentSize),
                                                  keep, kRule, surrogates);
                const std::size_t stretch = insertAt - copied;
                if (stretch + insertion.size() <= capacity - used) {
                    // In pieces of a fixed size: both copies end within `capacity` bytes of
                    // their buffer, or of the text read in place, so a piece that runs on past
                    // the end stays in the padding.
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
                copied = insertAt;
            }
            lineStart = next;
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
    if (state_ == State::LineStart) {
        counter_.Reset(keep_);
        state_ = State::Counting;
    }
    const std::string_view held(input, bufferSize_);
    const WalkStop step =
        counter_.Walk(held, held.size() - (kMaxCharBytes - 1), rule_, surrogates_);
    Write(held.substr(0, step.offset));
    if (step.found) {
        Write(insertion_);
        Write(held.substr(step.offset));
        wroteCr_ = held.back() == '\r';
        state_ = State::CopyingRest;
        return 0;
    }
    const std::size_t left = held.size() - step.offset;
    std::memmove(input, input + step.offset, left);
    return left;
}

void LineInserter::FinishCountedLine(std::string_view content, std::string_view lineBreak)
{
    const WalkStop step = counter_.Walk(content, content.size(), rule_, surrogates_);
    const std::size_t at = step.found ? step.offset : content.size();
    Write(content.substr(0, at));
    Write(insertion_);
    Write(content.substr(at));
    Write(lineBreak);
    state_ = State::LineStart;
}

// Out of line: three callers, none of them on the path of every line.
[[gnu::noinline]] void LineInserter::TransformLastLine(std::string_view rest)
{
    if (state_ == State::LineStart) {
        if (rest.empty()) {
            return;
        }
        // By the walk of a long line, which the last line of an input seldom needs to be quick.
        counter_.Reset(keep_);
        state_ = State::Counting;
    }
    if (state_ == State::Counting) {
        FinishCountedLine(rest, {});
    }
    // In CopyingRest all of the line is written.
    state_ = State::LineStart;
    if (format_ == LineFormat::EditBox) {
        Write("\r\n");
    } else {
        lineBreakOwed_ = true;
    }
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
        Write(OwedLineBreak());
        lineBreakOwed_ = false;
    }
}

}  // namespace core
