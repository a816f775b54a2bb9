#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/byte_stream.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "core/utf16_stream.h"

namespace cli {

// How one input's lines are written: as the inserter gives them, or in another encoding.
enum class OutputForm { AsIs, Utf16Le, Utf16Be, Cp1251ToText };

// The inputs of one run, through one LineInserter, into one output, each input's bytes in that
// input's own encoding, the way cat puts files together: a UTF-8 file's as UTF-8, a UTF-16 one's
// as UTF-16 in its byte order.
//
// The line break added after an input that ends inside a line ends that input's last line, so it
// is written in that input's encoding; an odd last byte of a UTF-16 input, which is no character,
// comes after it, last of all that the input gives. The break is due only once an input with
// content follows, so until then both are held back, past inputs with no content, and Finish
// writes the byte alone.
//
// A source that fails is to end its input rather than throw: the caller reports the failure.
class OutputRouter : private core::ByteSink {
public:
    OutputRouter(core::ByteSink& output, std::int32_t position, std::string_view insertion,
                 core::CharacterRule rule,
                 std::size_t bufferSize = core::LineInserter::kDefaultBufferSize);

    // An input the inserter reads as it is: UTF-8 (a mark and all), or bytes of a code page.
    void Transform(core::ByteSource& source, OutputForm form);

    // An input of UTF-16 in `order`, its mark (if it has one) among its bytes: written back in
    // that order, or as UTF-8 text when `asText` (for a console).
    void TransformUtf16(core::ByteSource& source, core::ByteOrder order, bool asText);

    // After the last input: writes what was held back for a line break that never came.
    void Finish();

private:
    // cp1251 bytes shown on a console, which takes UTF-8.
    class Cp1251AsText : public core::ByteSink {
    public:
        explicit Cp1251AsText(core::ByteSink& text) : text_(text) {}

        void Write(std::string_view bytes) override;

    private:
        core::ByteSink& text_;
    };

    void Write(std::string_view bytes) override;

    void BeginInput(OutputForm form);
    // `tail`: bytes that end the input's output and are no text.
    void EndInput(std::string_view tail);
    // Writes out what the UTF-16 encoders hold.
    void FinishEncoders();
    void WriteHeldBack();
    [[nodiscard]] core::ByteSink& SinkFor(OutputForm form);

    core::ByteSink& output_;
    core::Utf16Encoder little_;
    core::Utf16Encoder big_;
    Cp1251AsText cp1251_;
    core::ByteSink* current_ = &output_;
    // The sink of the input whose last line is open, while the break it is owed has not come.
    core::ByteSink* openLine_ = nullptr;
    // Bytes of that break the inserter is still to write.
    std::size_t breakToCome_ = 0;
    // What goes after that break.
    std::string heldBack_;
    core::LineInserter inserter_;
};

}  // namespace cli
