#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_stream.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "core/utf16_stream.h"

namespace cli {

// The inputs of one run, through one LineInserter, into one output, each input's bytes in that
// input's own encoding, the way cat puts files together: a byte-order mark kept and not counted,
// a UTF-16 input decoded for the inserter and written back as UTF-16 in its byte order, the
// insertion in the input's encoding.
//
// The line break added after an input that ends inside a line ends that input's last line, so it
// is written in that input's encoding; an odd last byte of a UTF-16 input, which is no character,
// comes after it, last of all that the input gives. The break is due only once an input with
// content follows, so until then both are held back, past inputs with no content, and Finish
// writes the byte alone.
//
// The whole face is the constructor, Transform for each input and Finish: nothing in it is the
// program's own, so that it may serve any front end that hands it inputs.
class FilePipeline {
public:
    // How the inputs are read: UTF-8, where an input that opens with a UTF-16 byte-order mark is
    // read as UTF-16 in that order; UTF-16 in one order, mark or no mark; or the bytes of the
    // code page 1251, a character each.
    enum class Encoding { Utf8, Utf16Le, Utf16Be, Cp1251 };

    struct Settings {
        // As core::InsertionOffset counts it.
        std::int32_t position;
        // In the inputs' encoding: UTF-8 (which UTF-16 inputs are read as) or cp1251.
        std::string_view insertion;
        core::CharacterRule rule;
        Encoding encoding;
        // Whether the output takes UTF-8 text, as a console does, rather than each input's own
        // bytes.
        bool textOutput;
        std::size_t bufferSize = core::LineInserter::kDefaultBufferSize;
    };

    // What an input is: a file's bytes, or UTF-8 text as a person typed it on a console, which
    // is written in the run's encoding (a character cp1251 cannot hold as '?').
    enum class Input { File, TypedText };

    enum class Outcome {
        Done,
        // A UTF-16 input, with an insertion that is not UTF-8: nothing of it is written.
        InsertionNotUtf16,
    };

    FilePipeline(core::ByteSink& output, const Settings& settings);

    // Reads one input to its end. A source that fails is to end its input rather than throw: the
    // caller reports the failure. A failure to write is thrown.
    [[nodiscard]] Outcome Transform(core::ByteSource& input, Input kind = Input::File);

    // After the last input: writes what was held back for a line break that never came.
    void Finish();

    // Whether `insertion` can go into UTF-16: it is UTF-8 (a lone surrogate included).
    [[nodiscard]] static bool FitsUtf16(std::string_view insertion) noexcept;

private:
    // How one input's lines are written: as the inserter gives them, or in another encoding.
    enum class Form { AsIs, Utf16Le, Utf16Be, Cp1251ToText };

    // cp1251 bytes shown on a console, which takes UTF-8.
    class Cp1251AsText : public core::ByteSink {
    public:
        explicit Cp1251AsText(core::ByteSink& text) : text_(text) {}

        void Write(std::string_view bytes) override;

    private:
        core::ByteSink& text_;
    };

    // What the inserter writes, which goes on to the sink of the current input's form.
    class Router : public core::ByteSink {
    public:
        explicit Router(FilePipeline& pipeline) : pipeline_(pipeline) {}

        void Write(std::string_view bytes) override { pipeline_.Route(bytes); }

    private:
        FilePipeline& pipeline_;
    };

    void TransformAs(core::ByteSource& input, Form form);
    void TransformUtf16(core::ByteSource& input, core::ByteOrder order);
    void Route(std::string_view bytes);
    void BeginInput(Form form);
    // `tail`: bytes that end the input's output and are no text.
    void EndInput(std::string_view tail);
    // Writes out what the UTF-16 encoders hold.
    void FinishEncoders();
    void WriteHeldBack();
    [[nodiscard]] core::ByteSink& SinkFor(Form form);

    core::ByteSink& output_;
    Encoding encoding_;
    bool textOutput_;
    bool insertionFitsUtf16_;
    core::Utf16Encoder little_;
    core::Utf16Encoder big_;
    Cp1251AsText cp1251_;
    Router router_;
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
