#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cli/byte_stream.h"
#include "core/line_insertion.h"

// Inserts one text into every non-empty line of a stream of files, in memory that does not grow
// with the input: one input and one output buffer of a fixed size, however long the files or
// their lines are.
//
// A line ends at LF; a CR just before that LF belongs to the line break, not to the line, and a
// lone CR is an ordinary character. Line breaks, a last line without one and every byte that is
// not part of the insertion come out exactly as they went in. In UTF-8 a byte-order mark at the
// start of a file is copied and not counted as a character of its first line.
//
// Each file ends its last line: lines never run on from one file into the next. When a file
// ends without a line break and another file with content follows, a line break is written
// between them, the same as the last one seen in the input (LF until one is seen), so that the
// two lines do not run together.
class LineInserter {
public:
    // Input and output buffer together fit in the L2 cache of a core, where the kernel's copy
    // into the one and out of the other leaves them.
    static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 18;
    // Small enough for tests to run lines across many buffers, large enough that one buffer
    // always holds more characters than the longest character has bytes.
    static constexpr std::size_t kMinBufferSize = 32;

    // `position` as the core counts it (see InsertionOffset); `insertion` is written as it is, so
    // it must already be in `encoding`. Writes go to `sink` a buffer at a time.
    LineInserter(std::int32_t position, std::string_view insertion, TextEncoding encoding,
                 ByteSink& sink, std::size_t bufferSize = kDefaultBufferSize);

    // Reads one file to its end and writes its lines with the insertion.
    void Transform(ByteSource& file);

    // Writes out what is still buffered; call once after the last file.
    void Flush();

private:
    enum class State {
        LineStart,    // nothing of the current line has been written
        InLongLine,   // the line's start has been written; the insertion point is further on
        CopyingRest,  // the insertion has been written; the rest of the line goes out as it is
    };

    // Handles the complete lines in input_[start, end); returns where the unfinished one starts.
    std::size_t TransformLines(std::size_t start, std::size_t end);
    // input_ is full with one unfinished line: writes as much of it as is certain and returns how
    // many of its bytes are left at the start of input_.
    std::size_t TransformLongLineStart();
    // The file has ended: `rest` is what it held after its last line break.
    void TransformLastLine(std::string_view rest);
    // Writes `line`, which ends at its line break or at the end of its file, with the insertion.
    void Insert(std::string_view line, std::size_t contentSize);

    void Write(std::string_view bytes);
    void WriteLineBreakOwed();

    // Both buffers have this many bytes more than bufferSize_, so that the loop over lines may
    // read 64 bytes at a time past the end of the input, and copy in pieces of a fixed size that
    // run past the end of what they copy.
    static constexpr std::size_t kPadding = 64;
    static constexpr std::size_t kFixedCopy = 64;
    static constexpr std::size_t kFixedInsertion = 32;

    std::int32_t position_;
    std::string insertion_;
    TextEncoding encoding_;
    ByteSink& sink_;
    // A short insertion, followed by anything, for the copy of fixed size.
    char paddedInsertion_[kFixedInsertion] = {};

    std::size_t bufferSize_;
    std::unique_ptr<char[]> input_;
    std::unique_ptr<char[]> output_;
    std::size_t outputUsed_ = 0;

    State state_ = State::LineStart;
    // In InLongLine: the position counted from the first character not yet written.
    std::int32_t remainingPosition_ = 0;
    // In CopyingRest: whether the last byte written was a CR, which may pair with the next LF.
    bool wroteCr_ = false;
    bool lastBreakCrLf_ = false;
    bool lineBreakOwed_ = false;
};
