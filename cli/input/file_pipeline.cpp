/*
 * Runs inputs in different encodings through one inserter and sends what it writes to a sink
 * chosen for each input. Transform picks the form; BeginInput, the inserter and EndInput then run
 * in that order. The inserter's output comes back through Route, which tells a line break owed to
 * an earlier input from the bytes of the current one. openLine_, breakToCome_ and heldBack_ carry
 * that debt between inputs, and Finish settles it after the last.
 */
#include "cli/input/file_pipeline.h"

#include <algorithm>
#include <optional>
#include <span>

#include "base/utf8.h"
#include "core/cp1251.h"

namespace cli {

namespace {

// Typed text (UTF-8) in cp1251, a character cp1251 has no code for as '?'.
class Cp1251FromText : public core::ByteSource {
public:
    explicit Cp1251FromText(core::ByteSource& text) : text_(text) {}

    std::size_t Read(std::span<char> buffer) override
    {
        // Loops because a read may bring only part of a character and so convert nothing;
        // returning 0 then would look like the end of the input.
        while (converted_.size() == handedOut_) {
            std::string chunk(4096, '\0');
            const std::size_t read = text_.Read(chunk);
            if (read == 0) {
                return 0;
            }
            held_.append(chunk, 0, read);
            // A character cut off by the end of the chunk stays in held_ until its other bytes are
            // read: of 'a' and the first byte of a two-byte character, only 'a' is converted now.
            const std::size_t whole = core::EndOfWholeCharacters(held_);
            converted_.clear();
            handedOut_ = 0;
            for (std::string_view rest(held_.data(), whole); !rest.empty();) {
                const std::size_t length = base::utf8::CharLength(rest);
                try {
                    converted_ += core::cp1251::FromUtf8(rest.substr(0, length));
                } catch (const core::cp1251::UnencodableError&) {
                    converted_ += '?';
                }
                rest.remove_prefix(length);
            }
            held_.erase(0, whole);
        }
        const std::size_t size = std::min(buffer.size(), converted_.size() - handedOut_);
        std::copy_n(converted_.data() + handedOut_, size, buffer.data());
        handedOut_ += size;
        return size;
    }

private:
    core::ByteSource& text_;
    std::string held_;
    std::string converted_;
    std::size_t handedOut_ = 0;
};

}  // namespace

void FilePipeline::Cp1251AsText::Write(std::string_view bytes)
{
    text_.Write(core::cp1251::ToUtf8(bytes));
}

// The inserter writes through router_ to the sinks of this object; inserter_ is declared last, so
// they all exist before it does.
FilePipeline::FilePipeline(core::ByteSink& output, const Settings& settings)
    : output_(output),
      encoding_(settings.encoding),
      textOutput_(settings.textOutput),
      insertionFitsUtf16_(FitsUtf16(settings.insertion)),
      little_(output, core::ByteOrder::LittleEndian),
      big_(output, core::ByteOrder::BigEndian),
      cp1251_(output),
      router_(*this),
      inserter_(settings.position, settings.insertion, settings.rule, core::LineFormat::TextFile,
                router_, settings.bufferSize)
{
}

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

FilePipeline::Outcome FilePipeline::Transform(core::ByteSource& input, Input kind)
{
    const Form cp1251 = textOutput_ ? Form::Cp1251ToText : Form::AsIs;
    if (kind == Input::TypedText) {
        // UTF-8 already, whatever the files are.
        switch (encoding_) {
        case Encoding::Cp1251: {
            Cp1251FromText converted(input);
            TransformAs(converted, cp1251);
            break;
        }
        case Encoding::Utf16Le:
            TransformAs(input, textOutput_ ? Form::AsIs : Form::Utf16Le);
            break;
        case Encoding::Utf16Be:
            TransformAs(input, textOutput_ ? Form::AsIs : Form::Utf16Be);
            break;
        case Encoding::Utf8:
            TransformAs(input, Form::AsIs);
            break;
        }
        return Outcome::Done;
    }
    switch (encoding_) {
    case Encoding::Cp1251:
        TransformAs(input, cp1251);
        break;
    case Encoding::Utf16Le:
        TransformUtf16(input, core::ByteOrder::LittleEndian);
        break;
    case Encoding::Utf16Be:
        TransformUtf16(input, core::ByteOrder::BigEndian);
        break;
    case Encoding::Utf8: {
        core::MarkDetector detector(input);
        if (const std::optional<core::ByteOrder> order = detector.Mark()) {
            // Checked before BeginInput, so a refused input leaves an open line and its held-back
            // bytes as they were.
            if (!insertionFitsUtf16_) {
                return Outcome::InsertionNotUtf16;
            }
            TransformUtf16(detector, *order);
        } else {
            // Reads on from the detector, since looking for the mark has already taken bytes from
            // input.
            TransformAs(detector, Form::AsIs);
        }
        break;
    }
    }
    return Outcome::Done;
}

void FilePipeline::TransformAs(core::ByteSource& input, Form form)
{
    BeginInput(form);
    inserter_.Transform(input);
    EndInput({});
}

void FilePipeline::TransformUtf16(core::ByteSource& input, core::ByteOrder order)
{
    core::Utf16Decoder decoder(input, order);
    const Form form = order == core::ByteOrder::LittleEndian ? Form::Utf16Le : Form::Utf16Be;
    BeginInput(textOutput_ ? Form::AsIs : form);
    // The decoded text holds an unpaired surrogate in its 3-byte form: one character, never
    // split by the insertion.
    inserter_.Transform(decoder, base::utf8::Surrogates::Accept);
    // Known only once the decoder has been read to its end. The view into `odd` lasts long enough,
    // as EndInput writes or copies the byte before it returns.
    const std::optional<char> odd = decoder.OddByte();
    EndInput(odd ? std::string_view(&*odd, 1) : std::string_view());
}

void FilePipeline::Finish()
{
    inserter_.Flush();
    WriteHeldBack();
}

void FilePipeline::BeginInput(Form form)
{
    current_ = &SinkFor(form);
    // Once this input turns out to have content, the inserter writes the break it owes first.
    breakToCome_ = openLine_ != nullptr ? inserter_.OwedLineBreak().size() : 0;
}

void FilePipeline::EndInput(std::string_view tail)
{
    // Flushed while current_ is still this input's sink, or the rest would go out in the next
    // input's encoding. The encoders are finished next, so that the tail follows all the text.
    inserter_.Flush();
    FinishEncoders();
    // Still set, so no whole break has passed through Route. If one input leaves the odd byte X
    // and the next holds only the odd byte Y, heldBack_ becomes XY.
    if (openLine_ != nullptr) {
        // An input with no content: the break is still to come, and this input's bytes follow
        // it.
        heldBack_ += tail;
    } else if (!inserter_.OwedLineBreak().empty()) {
        openLine_ = current_;
        heldBack_ = tail;
    } else if (!tail.empty()) {
        output_.Write(tail);
    }
}

void FilePipeline::Route(std::string_view bytes)
{
    // The break may arrive in pieces, so its bytes are counted down. With 2 to come, "\r\nab"
    // sends the break to openLine_, then writes what was held back, then sends "ab" to current_.
    if (breakToCome_ != 0) {
        const std::size_t size = std::min(breakToCome_, bytes.size());
        openLine_->Write(bytes.substr(0, size));
        bytes.remove_prefix(size);
        breakToCome_ -= size;
        if (breakToCome_ == 0) {
            WriteHeldBack();
        }
    }
    if (!bytes.empty()) {
        current_->Write(bytes);
    }
}

void FilePipeline::FinishEncoders()
{
    little_.Finish();
    big_.Finish();
}

void FilePipeline::WriteHeldBack()
{
    // The break may still sit in an encoder, while heldBack_ goes straight to output_, so the
    // encoders are emptied first.
    FinishEncoders();
    if (!heldBack_.empty()) {
        output_.Write(heldBack_);
        heldBack_.clear();
    }
    // From here on EndInput treats the current input as one with content.
    openLine_ = nullptr;
}

core::ByteSink& FilePipeline::SinkFor(Form form)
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

}  // namespace cli
