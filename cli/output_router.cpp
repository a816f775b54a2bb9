#include "cli/output_router.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "core/cp1251.h"

namespace cli {

void OutputRouter::Cp1251AsText::Write(std::string_view bytes)
{
    text_.Write(core::cp1251::ToUtf8(bytes));
}

OutputRouter::OutputRouter(core::ByteSink& output, std::int32_t position,
                           std::string_view insertion, core::CharacterRule rule,
                           std::size_t bufferSize)
    : output_(output),
      little_(output, core::ByteOrder::LittleEndian),
      big_(output, core::ByteOrder::BigEndian),
      cp1251_(output),
      inserter_(position, insertion, rule, core::LineFormat::TextFile, *this, bufferSize)
{
}

void OutputRouter::Transform(core::ByteSource& source, OutputForm form)
{
    BeginInput(form);
    inserter_.Transform(source);
    EndInput({});
}

void OutputRouter::TransformUtf16(core::ByteSource& source, core::ByteOrder order, bool asText)
{
    core::Utf16Decoder decoder(source, order);
    const OutputForm form =
        order == core::ByteOrder::LittleEndian ? OutputForm::Utf16Le : OutputForm::Utf16Be;
    BeginInput(asText ? OutputForm::AsIs : form);
    // The decoded text holds an unpaired surrogate in its 3-byte form: one character, never
    // split by the insertion.
    inserter_.Transform(decoder, base::utf8::Surrogates::Accept);
    const std::optional<char> odd = decoder.OddByte();
    EndInput(odd ? std::string_view(&*odd, 1) : std::string_view());
}

void OutputRouter::Finish()
{
    inserter_.Flush();
    WriteHeldBack();
}

void OutputRouter::BeginInput(OutputForm form)
{
    current_ = &SinkFor(form);
    // Once this input turns out to have content, the inserter writes the break it owes first.
    breakToCome_ = openLine_ != nullptr ? inserter_.OwedLineBreak().size() : 0;
}

void OutputRouter::EndInput(std::string_view tail)
{
    inserter_.Flush();
    FinishEncoders();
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

void OutputRouter::Write(std::string_view bytes)
{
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

void OutputRouter::FinishEncoders()
{
    little_.Finish();
    big_.Finish();
}

void OutputRouter::WriteHeldBack()
{
    FinishEncoders();
    if (!heldBack_.empty()) {
        output_.Write(heldBack_);
        heldBack_.clear();
    }
    openLine_ = nullptr;
}

core::ByteSink& OutputRouter::SinkFor(OutputForm form)
{
    switch (form) {
    case OutputForm::Utf16Le:
        return little_;
    case OutputForm::Utf16Be:
        return big_;
    case OutputForm::Cp1251ToText:
        return cp1251_;
    case OutputForm::AsIs:
        break;
    }
    return output_;
}

}  // namespace cli
