/*
 * Carries each input from its raw bytes through one shared LineInserter to the output, changing
 * encodings on both sides of it. BeginInput picks the stage that prepares incoming bytes and,
 * except where a mark must be seen first, the sink that receives the result. Feed or CommitInput
 * pushes bytes through that stage into the inserter, whose writes come back through the router to
 * Route, which picks the sink and counts lines. EndInput drains everything before the next input
 * may change the sink. Between inputs, openLine_, breakToCome_ and heldBack_ carry a line break
 * still owed to an earlier input.
 */
#include "core/file_pipeline.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "core/cp1251.h"
#include "core/crlf_scan.h"
#include "core/exception.h"

namespace core {

namespace {

// Its three bytes are matched one by one with markSeen_ as the index, so kNoMark, being 4, lies
// past every valid index.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// What a stage that converts the input reads at a time.
constexpr std::size_t kSpaceSize = std::size_t{1} << 16;

}  // namespace

FilePipeline::Texts FilePipeline::Check(std::string_view positionText, std::string_view insertion,
                                        Encoding encoding)
{
    Texts texts;
    try {
        // The position is checked first, so when both texts are bad only its failure is reported.
        texts.position = TextToInteger(positionText);
    } catch (const EConvertError& e) {
        texts.outcome = Outcome::PositionNotAnInteger;
        texts.message = e.Message();
        return texts;
    }
    switch (encoding) {
    case Encoding::Cp1251:
        try {
            texts.insertion = cp1251::FromUtf8(insertion);
        } catch (const cp1251::UnencodableError& e) {
            texts.outcome = Outcome::InsertionUnencodable;
            texts.message = e.Message();
            texts.character = e.Character();
        }
        // Returns here because texts.insertion already holds cp1251 bytes, which the assignment
        // after the switch would overwrite with UTF-8.
        return texts;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        if (!FitsUtf16(insertion)) {
            texts.outcome = Outcome::InsertionNotUtf16;
            return texts;
        }
        break;
    case Encoding::Utf8:
        // An insertion that is not UTF-8 passes here, since the input may turn out to be plain
        // bytes; Feed refuses it once a UTF-16 mark shows up.
        break;
    }
    texts.insertion = insertion;
    return texts;
}

void FilePipeline::Cp1251AsText::Write(std::string_view bytes)
{
    // A cp1251 character is one byte, so a write may be cut anywhere and still convert piece by
    // piece.
    text_.Write(cp1251::ToUtf8(bytes));
}

// The inserter is the last member declared, so the router and the sinks it writes through are
// built before it and outlive it.
FilePipeline::FilePipeline(ByteSink& output, const Settings& settings)
    : output_(output),
      encoding_(settings.encoding),
      textOutput_(settings.textOutput),
      insertionFitsUtf16_(FitsUtf16(settings.insertion)),
      little_(output, ByteOrder::LittleEndian),
      big_(output, ByteOrder::BigEndian),
      cp1251_(output),
      router_(*this),
      space_(kSpaceSize),
      // A mark is one only where a character is more than a byte.
      marksCount_(settings.rule != CharacterRule::Bytes),
      countsLines_(settings.countLines),
      inserter_(settings.position, settings.insertion, settings.rule, LineFormat::TextFile, router_,
                settings.bufferSize)
{
}

// Walks the text one character at a time and stops at the first that does not decode; an empty
// insertion fits.
bool FilePipeline::FitsUtf16(std::string_view insertion) noexcept
{
    while (!insertion.empty()) {
        const std::size_t length =
            base::utf8::CharLength(insertion, base::utf8::Surrogates::Accept);
        if (base::utf8::DecodeChar(insertion.substr(0, length)) == base::utf8::kNotACodePoint) {
            return false;
        }
        insertion.remove_prefix(length);
    }
    return true;
}

void FilePipeline::BeginInput(Input kind)
{
    headSize_ = 0;
    const Form cp1251 = textOutput_ ? Form::Cp1251ToText : Form::AsIs;
    if (kind == Input::TypedText) {
        // UTF-8 already, whatever the files are.
        switch (encoding_) {
        case Encoding::Cp1251:
            typedHeld_.clear();
            Start(cp1251);
            // Set after Start, which leaves the stage at Plain.
            stage_ = Stage::TypedCp1251;
            return;
        case Encoding::Utf16Le:
            Start(textOutput_ ? Form::AsIs : Form::Utf16Le);
            return;
        case Encoding::Utf16Be:
            Start(textOutput_ ? Form::AsIs : Form::Utf16Be);
            return;
        case Encoding::Utf8:
            Start(Form::AsIs);
            return;
        }
    }
    switch (encoding_) {
    case Encoding::Cp1251:
        Start(cp1251);
        return;
    case Encoding::Utf16Le:
        StartUtf16(ByteOrder::LittleEndian);
        return;
    case Encoding::Utf16Be:
        StartUtf16(ByteOrder::BigEndian);
        return;
    case Encoding::Utf8:
        // Start waits until two bytes have come or the input ends, because only then is the form
        // known; until then current_ still names the previous input's sink.
        stage_ = Stage::AwaitingMark;
        return;
    }
}

void FilePipeline::Start(Form form, base::utf8::Surrogates surrogates)
{
    current_ = &SinkFor(form);
    // Once this input turns out to have content, the inserter writes the break it owes first.
    breakToCome_ = openLine_ != nullptr ? inserter_.OwedLineBreak().size() : 0;
    markSeen_ = marksCount_ ? 0 : kNoMark;
    inserter_.BeginInput(surrogates);
    stage_ = Stage::Plain;
}

void FilePipeline::StartUtf16(ByteOrder order)
{
    // A new decoder for each input, so half a character left by the last one cannot leak into this
    // one.
    decoder_ = Utf16ToUtf8(order);
    const Form form = order == ByteOrder::LittleEndian ? Form::Utf16Le : Form::Utf16Be;
    // The decoded text holds an unpaired surrogate in its 3-byte form: one character, never
    // split by the insertion.
    Start(textOutput_ ? Form::AsIs : form, base::utf8::Surrogates::Accept);
    stage_ = Stage::Utf16;
}

std::span<char> FilePipeline::InputSpace()
{
    // A plain input is read straight into the inserter's own buffer, which spares a copy; the
    // other stages need space_ to convert from.
    if (stage_ == Stage::Plain) {
        return inserter_.InputSpace();
    }
    return space_;
}

FilePipeline::Outcome FilePipeline::CommitInput(std::size_t count)
{
    if (stage_ == Stage::Plain) {
        inserter_.CommitInput(count);
        return Outcome::Done;
    }
    return Feed(std::string_view(space_.data(), count));
}

FilePipeline::Outcome FilePipeline::Feed(std::string_view bytes)
{
    if (stage_ == Stage::AwaitingMark && !bytes.empty()) {
        // Takes only what head_ still lacks. If FF arrives alone, headSize_ becomes 1 and nothing
        // is passed on; when FE follows, the two together are tested as a mark.
        const std::size_t taken = std::min(bytes.size(), sizeof head_ - headSize_);
        std::memcpy(head_ + headSize_, bytes.data(), taken);
        headSize_ += taken;
        bytes.remove_prefix(taken);
        if (headSize_ < sizeof head_) {
            return Outcome::Done;
        }
        const std::string_view head(head_, headSize_);
        if (const std::optional<ByteOrder> order = Utf16MarkOf(head)) {
            // Tested before StartUtf16, so the inserter never hears of a rejected input and
            // EndInput can leave without ending it there.
            if (!insertionFitsUtf16_) {
                stage_ = Stage::Rejected;
                return Outcome::InsertionNotUtf16;
            }
            StartUtf16(*order);
        } else {
            Start(Form::AsIs);
        }
        // The two bytes held for the test are content too, a mark included, and must go in before
        // the rest of this chunk.
        FeedStarted(head);
    }
    if (stage_ == Stage::Rejected) {
        return Outcome::InsertionNotUtf16;
    }
    FeedStarted(bytes);
    return Outcome::Done;
}

void FilePipeline::FeedStarted(std::string_view bytes)
{
    switch (stage_) {
    case Stage::Plain:
        inserter_.Feed(bytes);
        break;
    case Stage::Utf16:
        // In pieces, so that what is decoded stays small.
        while (!bytes.empty()) {
            const std::string_view piece = bytes.substr(0, kSpaceSize);
            bytes.remove_prefix(piece.size());
            converted_.clear();
            decoder_.Decode(piece, converted_);
            inserter_.Feed(converted_);
        }
        break;
    case Stage::TypedCp1251:
        FeedTypedCp1251(bytes, false);
        break;
    case Stage::Ended:
    case Stage::AwaitingMark:
    case Stage::Rejected:
        break;
    }
}

void FilePipeline::FeedTypedCp1251(std::string_view text, bool ended)
{
    typedHeld_ += text;
    // Only whole characters are converted. If D0 96 arrives as two chunks, the first gives nothing
    // and the second gives one cp1251 byte; at the end of the input whatever is left is converted
    // as it stands.
    const std::size_t whole = ended ? typedHeld_.size() : EndOfWholeCharacters(typedHeld_);
    converted_.clear();
    for (std::string_view rest(typedHeld_.data(), whole); !rest.empty();) {
        // Converting a character at a time limits a failure to that character, which becomes a
        // single '?'.
        const std::size_t length = base::utf8::CharLength(rest);
        try {
            converted_ += cp1251::FromUtf8(rest.substr(0, length));
        } catch (const cp1251::UnencodableError&) {
            converted_ += '?';
        }
        rest.remove_prefix(length);
    }
    typedHeld_.erase(0, whole);
    inserter_.Feed(converted_);
}

void FilePipeline::EndInput()
{
    std::string_view tail;
    // Declared outside the switch because tail points at it until FinishInput has written or
    // copied the byte.
    char odd = 0;
    switch (stage_) {
    case Stage::AwaitingMark:
        // Too short for a mark.
        Start(Form::AsIs);
        inserter_.Feed(std::string_view(head_, headSize_));
        break;
    case Stage::Utf16:
        converted_.clear();
        if (const std::optional<char> last = decoder_.End(converted_)) {
            odd = *last;
            tail = std::string_view(&odd, 1);
        }
        inserter_.Feed(converted_);
        break;
    case Stage::TypedCp1251:
        FeedTypedCp1251({}, true);
        break;
    case Stage::Rejected:
    case Stage::Ended:
        stage_ = Stage::Ended;
        return;
    case Stage::Plain:
        break;
    }
    stage_ = Stage::Ended;
    inserter_.EndInput();
    FinishInput(tail);
}

void FilePipeline::Finish()
{
    inserter_.Flush();
    WriteHeldBack();
}

// Left uncounted, both stay as they began: no line.
std::uint64_t FilePipeline::Lines() const noexcept { return lineFeeds_ + (lineOpen_ ? 1 : 0); }

void FilePipeline::FinishInput(std::string_view tail)
{
    // Must come while current_ is still this input's sink: Route sends bytes to whatever current_
    // names when they arrive, not when they were fed.
    inserter_.Flush();
    FinishEncoders();
    if (markSeen_ != 0 && markSeen_ != kNoMark) {
        // The start of a mark, and no more: a line.
        lineOpen_ = true;
    }
    markSeen_ = kNoMark;
    // Still set only if no break was completed during this input, as WriteHeldBack clears it.
    if (openLine_ != nullptr) {
        // An input with no content: the break is still to come, and this input's bytes follow
        // it.
        heldBack_ += tail;
    } else if (!inserter_.OwedLineBreak().empty()) {
        // Remembers the sink, so that after a UTF-16 input the break is written in UTF-16 even
        // when the next input is UTF-8.
        openLine_ = current_;
        heldBack_ = tail;
    } else if (!tail.empty()) {
        output_.Write(tail);
    }
}

void FilePipeline::Route(std::string_view bytes)
{
    if (breakToCome_ != 0) {
        // The break may arrive cut up or joined to content. With 2 bytes due, a write of CR LF
        // "abc" sends CR LF to openLine_ and "abc" to current_.
        const std::size_t size = std::min(breakToCome_, bytes.size());
        openLine_->Write(bytes.substr(0, size));
        if (countsLines_) {
            Count(bytes.substr(0, size), false);
        }
        bytes.remove_prefix(size);
        breakToCome_ -= size;
        if (breakToCome_ == 0) {
            // The odd byte goes out between the break and the new input's first bytes.
            WriteHeldBack();
        }
    }
    if (!bytes.empty()) {
        current_->Write(bytes);
        if (countsLines_) {
            Count(bytes, true);
        }
    }
}

void FilePipeline::Count(std::string_view bytes, bool inputStart)
{
    // A mark opens no line; bytes that only began like one are text.
    while (inputStart && markSeen_ < kUtf8Mark.size() && !bytes.empty()) {
        if (bytes.front() != kUtf8Mark[markSeen_]) {
            lineOpen_ = lineOpen_ || markSeen_ != 0;
            markSeen_ = kNoMark;
            break;
        }
        // Progress is kept across calls, so a mark split between two writes is still recognised.
        ++markSeen_;
        bytes.remove_prefix(1);
    }
    if (inputStart && markSeen_ == kUtf8Mark.size()) {
        markSeen_ = kNoMark;
    }
    if (bytes.empty()) {
        return;
    }
    lineFeeds_ += crlf::CountLineFeeds(bytes);
    // For "a\nb\nc" two line feeds are counted and the line stays open, so Lines() gives 3; with a
    // final "\n" it is closed and the result is still 3.
    lineOpen_ = bytes.back() != '\n';
    markSeen_ = kNoMark;
}

void FilePipeline::FinishEncoders()
{
    little_.Finish();
    big_.Finish();
}

void FilePipeline::WriteHeldBack()
{
    // The held byte goes straight to output_, past the encoders, so what they hold must be written
    // first to keep the order.
    FinishEncoders();
    if (!heldBack_.empty()) {
        output_.Write(heldBack_);
        heldBack_.clear();
    }
    openLine_ = nullptr;
}

ByteSink& FilePipeline::SinkFor(Form form)
{
    switch (form) {
    case Form::Utf16Le:
        return little_;
    case Form::Utf16Be:
        return big_;
    case Form::Cp1251ToText:
        return cp1251_;
    case Form::AsIs:
        break;
    }
    return output_;
}

}  // namespace core
