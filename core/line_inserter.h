#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "core/byte_stream.h"
#include "core/grapheme.h"
#include "core/line_insertion.h"

namespace core {

// How the lines of an input are broken, and how they come out.
enum class LineFormat {
    // The text of a multi-line edit box, as CrLfLines reads it: only CR LF breaks a line, and a
    // lone CR or LF is part of the line it stands in. Every line comes out followed by CR LF, the
    // last one included.
    EditBox,
    // Text files: a line ends at LF, and a CR just before that LF belongs to the line break; a
    // lone CR is part of the line. Line breaks come out as they went in, and a last line without
    // one stays without. A UTF-8 byte-order mark that opens an input is copied and not counted
    // (but under CharacterRule::Bytes, where its bytes are characters of a code page).
    //
    // Lines never run on from one input into the next: when an input ends without a line break
    // and another input with content follows, a line break is written between them, the same as
    // the last one seen (LF until one is seen).
    TextFile,
};

// Inserts one text into every non-empty line of a stream of inputs, in memory that does not grow
// with the input: one input and one output buffer of a fixed size, however long the inputs or
// their lines are. Each line gets what InsertIntoLine gives it, with the insertion point found by
// AdvanceCharacters; every byte that is not part of the insertion comes out as it went in.
//
// One inserter serves a whole run: each input either pulled from a source by Transform, or pushed
// to it between BeginInput and EndInput; then Flush.
class LineInserter {
public:
    // Input and output buffer together fit in the L2 cache of a core, where the kernel's copy
    // into the one and out of the other leaves them.
    static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 18;
    // Small enough for tests to run lines across many buffers, large enough that one buffer
    // always holds more characters than the longest character has bytes.
    static constexpr std::size_t kMinBufferSize = 32;

    // `position` as InsertionOffset counts it; `insertion` is written as it is, so it must
    // already be in the inputs' encoding. Writes go to `sink` a buffer at a time.
    LineInserter(std::int32_t position, std::string_view insertion, CharacterRule rule,
                 LineFormat format, ByteSink& sink, std::size_t bufferSize = kDefaultBufferSize);

    // Reads one input to its end and writes its lines with the insertion. `surrogates` says how
    // the input's UTF-8 is decoded (base/utf8.h): Accept for text converted from UTF-16, where
    // the 3-byte form of a surrogate is a lone one, a character that is never split.
    //
    // Should the source throw, the input is taken to have ended with the bytes it gave: its last
    // line, whole or not, is written with the insertion as a last line is, what is buffered is
    // written to the sink, and the exception goes on, so that the caller may report it and go on
    // with the next input.
    void Transform(ByteSource& source,
                   base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject);

    // The same for an input that lies in memory whole, such as the text of an edit box or a
    // mapped file: its lines are read where they lie, as Feed reads them.
    void Transform(std::string_view text,
                   base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject);

    // The push form of Transform, for callers that own the loop: BeginInput, the input's bytes in
    // order through Feed, or read straight into InputSpace and handed over by CommitInput, then
    // EndInput. Lines are written as soon as they are known.
    void BeginInput(base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject) noexcept;
    // Where the next bytes of the input may be put: never empty, valid until the next call.
    [[nodiscard]] std::span<char> InputSpace() noexcept;
    // Takes the first `count` bytes of InputSpace as the input's next bytes.
    void CommitInput(std::size_t count);
    // Takes `bytes` as the input's next bytes. The lines that lie wholly in them are mostly read
    // where they lie, with no copy into the input buffer; only the start of an input and the
    // ends of a line that runs from one piece into another are copied.
    void Feed(std::string_view bytes);
    // The input has ended: its last line, with or without a line break, is written.
    void EndInput();

    // Writes out what is buffered; cheap when nothing is. Needed once after the last input, and
    // allowed after any.
    void Flush();

    // The line break that goes ahead of the next input's first bytes, should one with content
    // follow (LineFormat::TextFile): the inputs so far end inside a line. Empty when they end
    // with a line break or hold no line. Whatever the last byte written: an insertion text may
    // end with a line break of its own.
    [[nodiscard]] std::string_view OwedLineBreak() const noexcept;

private:
    enum class State {
        LineStart,    // nothing of the current line has been written
        Counting,     // the line's start is written; its insertion point lies further on
        CopyingRest,  // the insertion is written; the rest of the line goes out as it is
    };

    // Counts the characters of one line handed over in pieces, up to the insertion point: the
    // walker of the rule, which carries what it knows of the line from one buffer into the next.
    class Counter {
    public:
        // A new line, with `keep` characters in front of its insertion point.
        void Reset(std::size_t keep) noexcept;

        // Walks on through the characters of `piece` that begin before `limit`, where `piece`
        // goes on from where the last walk stopped; as grapheme::Walker::Walk says, so that
        // `limit` == piece.size() means that the line ends there.
        WalkStop Walk(std::string_view piece, std::size_t limit, CharacterRule rule,
                      base::utf8::Surrogates surrogates) noexcept;

    private:
        // Characters still to pass before the insertion point.
        std::size_t left_ = 0;
        grapheme::Walker clusters_;
    };

    // Whether the input is on its first bytes, where a byte-order mark may stand.
    enum class Start : bool { No, Yes };

    void TransformFrom(ByteSource& source);
    // Feed, every byte through the input buffer.
    void FeedThroughBuffer(std::string_view bytes);
    // Handles the lines of input[start, end) that end there; returns where the unfinished one
    // starts. Reads up to kPadding bytes past `end`.
    std::size_t TransformLines(const char* input, std::size_t start, std::size_t end);
    template <LineFormat kFormat, CharacterRule kRule>
    std::size_t TransformWholeLines(const char* input, std::size_t start, std::size_t end);
    // input_ is full with one unfinished line: writes as much of it as is certain and returns how
    // many of its bytes are left at the start of input_.
    std::size_t TransformLongLineStart();
    // The input has ended: `rest` is what it held after its last line break.
    void TransformLastLine(std::string_view rest);
    // Writes the rest of a line counted on from an earlier buffer: `content` up to its break,
    // then `lineBreak`.
    void FinishCountedLine(std::string_view content, std::string_view lineBreak);

    void Write(std::string_view bytes);
    void WriteLineBreakOwed();
    [[nodiscard]] std::size_t SkipByteOrderMark(std::string_view head);

    // Both buffers have this many bytes more than bufferSize_, so that the loop over lines may
    // read 64 bytes at a time past the end of the input, and copy in pieces of a fixed size that
    // run past the end of what they copy.
    static constexpr std::size_t kPadding = 64;
    static constexpr std::size_t kFixedCopy = 64;
    static constexpr std::size_t kFixedInsertion = 32;

    std::size_t keep_;
    std::string insertion_;
    CharacterRule rule_;
    LineFormat format_;
    ByteSink& sink_;
    base::utf8::Surrogates surrogates_ = base::utf8::Surrogates::Reject;
    // A short insertion, followed by anything, for the copy of fixed size.
    char paddedInsertion_[kFixedInsertion] = {};

    std::size_t bufferSize_;
    std::unique_ptr<char[]> input_;
    std::unique_ptr<char[]> output_;
    std::size_t outputUsed_ = 0;

    // Bytes of the current input waiting in input_, at its start: an unfinished line.
    std::size_t used_ = 0;
    // Whether the input is on its first bytes, where a byte-order mark may stand.
    Start atStart_ = Start::No;

    State state_ = State::LineStart;
    Counter counter_;
    // In CopyingRest: whether the last byte written was a CR, which may pair with the next LF.
    bool wroteCr_ = false;
    bool lastBreakCrLf_ = false;
    bool lineBreakOwed_ = false;
};

}  // namespace core
