#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_stream.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "core/utf16_stream.h"

// How a call of the pipeline ends, one name each, for front ends that show them by name (the web
// page's worker reads this list from the core): done; the position text is no integer as the
// window reads it; the input's encoding is cp1251, which has no code for a character of the
// insertion; a UTF-16 input, with an insertion that is not UTF-8, of which nothing is written.
#define MORVELIN_PIPELINE_OUTCOMES(X) \
    X(Done)                           \
    X(PositionNotAnInteger)           \
    X(InsertionUnencodable)           \
    X(InsertionNotUtf16)

namespace core {

// The inputs of one run, from their bytes to the output's, through one LineInserter, the way cat
// puts files together: each input's bytes in that input's own encoding, a byte-order mark kept
// and not counted, a UTF-16 input decoded for the inserter and written back as UTF-16 in its byte
// order, the insertion in the input's encoding. Front ends add only their reading and writing:
// they push each input's bytes as they get them.
//
// The line break added after an input that ends inside a line ends that input's last line, so it
// is written in that input's encoding; an odd last byte of a UTF-16 input, which is no character,
// comes after it, last of all that the input gives. The break is due only once an input with
// content follows, so until then both are held back, past inputs with no content, and Finish
// writes the byte alone.
class FilePipeline {
public:
    // How the inputs are read: UTF-8, where an input that opens with a UTF-16 byte-order mark is
    // read as UTF-16 in that order; UTF-16 in one order, mark or no mark; or the bytes of the
    // code page 1251, a character each.
    enum class Encoding { Utf8, Utf16Le, Utf16Be, Cp1251 };

#define MORVELIN_PIPELINE_OUTCOME_ENUM(name) name,
    enum class Outcome { MORVELIN_PIPELINE_OUTCOMES(MORVELIN_PIPELINE_OUTCOME_ENUM) };
#undef MORVELIN_PIPELINE_OUTCOME_ENUM

    struct Settings {
        // As core::InsertionOffset counts it.
        std::int32_t position;
        // In the inputs' encoding: UTF-8 (which UTF-16 inputs are read as) or cp1251.
        std::string_view insertion;
        CharacterRule rule;
        Encoding encoding;
        // Whether the output takes UTF-8 text, as a console does, rather than each input's own
        // bytes.
        bool textOutput;
        std::size_t bufferSize = LineInserter::kDefaultBufferSize;
        // Whether Lines() is kept: a pass over all of the output, which a caller that never asks
        // need not pay for.
        bool countLines = true;
    };

    // The texts of a run as a person gives them, checked in the order morvelin-cli checks them.
    struct Texts {
        Outcome outcome = Outcome::Done;
        std::int32_t position = 0;
        // In the inputs' encoding.
        std::string insertion;
        // Of the failure: the core's message, and for InsertionUnencodable the UTF-8 of the
        // first character cp1251 cannot hold.
        std::string message;
        std::string character;
    };

    // Reads `positionText` as the window does (TextToInteger), then puts the UTF-8 `insertion`
    // into `encoding`.
    [[nodiscard]] static Texts Check(std::string_view positionText, std::string_view insertion,
                                     Encoding encoding);

    // What an input is: a file's bytes, or UTF-8 text as a person typed it on a console, which
    // is written in the run's encoding (a character cp1251 cannot hold as '?').
    enum class Input { File, TypedText };

    FilePipeline(ByteSink& output, const Settings& settings);

    // One input: BeginInput, its bytes in order through Feed, or read straight into InputSpace
    // and handed over by CommitInput, then EndInput. An input rejected by Feed or CommitInput
    // takes no more bytes: the rest are ignored, and EndInput writes nothing of it. A failure to
    // write is thrown; a caller whose input fails to be read ends the input there.
    void BeginInput(Input kind = Input::File);
    // Where the next bytes of the input may be put: never empty, valid until the next call.
    [[nodiscard]] std::span<char> InputSpace();
    [[nodiscard]] Outcome CommitInput(std::size_t count);
    [[nodiscard]] Outcome Feed(std::string_view bytes);
    void EndInput();

    // After the last input: writes what was held back for a line break that never came.
    void Finish();

    // The lines of the output so far, as a person counts them: a last line without a break
    // counts, a byte-order mark opens none. 0 when the settings say not to count them.
    [[nodiscard]] std::uint64_t Lines() const noexcept;

    // Whether `insertion` can go into UTF-16: it is UTF-8 (a lone surrogate included).
    [[nodiscard]] static bool FitsUtf16(std::string_view insertion) noexcept;

private:
    // How one input's lines are written: as the inserter gives them, or in another encoding.
    enum class Form { AsIs, Utf16Le, Utf16Be, Cp1251ToText };

    // Where the current input stands.
    enum class Stage {
        Ended,
        // A UTF-8 input whose first two bytes, which may be a UTF-16 mark, are not all here.
        AwaitingMark,
        // Its bytes go to the inserter as they are.
        Plain,
        // Decoded from UTF-16 first.
        Utf16,
        // Typed UTF-8, converted to cp1251 first.
        TypedCp1251,
        Rejected,
    };

    // cp1251 bytes shown on a console, which takes UTF-8.
    class Cp1251AsText : public ByteSink {
    public:
        explicit Cp1251AsText(ByteSink& text) : text_(text) {}

        void Write(std::string_view bytes) override;

    private:
        ByteSink& text_;
    };

    // What the inserter writes, which goes on to the sink of the current input's form.
    class Router : public ByteSink {
    public:
        explicit Router(FilePipeline& pipeline) : pipeline_(pipeline) {}

        void Write(std::string_view bytes) override { pipeline_.Route(bytes); }

    private:
        FilePipeline& pipeline_;
    };

    void Start(Form form, base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject);
    void StartUtf16(ByteOrder order);
    void FeedStarted(std::string_view bytes);
    void FeedTypedCp1251(std::string_view text, bool ended);
    void Route(std::string_view bytes);
    // Counts lines in what the inserter wrote; `inputStart`: whether a mark may still open it.
    void Count(std::string_view bytes, bool inputStart);
    // `tail`: bytes that end the input's output and are no text.
    void FinishInput(std::string_view tail);
    // Writes out what the UTF-16 encoders hold.
    void FinishEncoders();
    void WriteHeldBack();
    [[nodiscard]] ByteSink& SinkFor(Form form);

    ByteSink& output_;
    Encoding encoding_;
    bool textOutput_;
    bool insertionFitsUtf16_;
    Utf16Encoder little_;
    Utf16Encoder big_;
    Cp1251AsText cp1251_;
    Router router_;
    ByteSink* current_ = &output_;
    // The sink of the input whose last line is open, while the break it is owed has not come.
    ByteSink* openLine_ = nullptr;
    // Bytes of that break the inserter is still to write.
    std::size_t breakToCome_ = 0;
    // What goes after that break.
    std::string heldBack_;

    Stage stage_ = Stage::Ended;
    // The first bytes of an input in AwaitingMark.
    char head_[2] = {};
    std::size_t headSize_ = 0;
    Utf16ToUtf8 decoder_{ByteOrder::LittleEndian};
    // Bytes read for a stage that does not take them as they are, and what they become.
    std::vector<char> space_;
    std::string converted_;
    // Typed text not yet converted: the start of a character.
    std::string typedHeld_;

    // The line count: line feeds written, whether the last line is open, and how much of a mark
    // has opened the current input (kNoMark once it cannot be one).
    std::uint64_t lineFeeds_ = 0;
    bool lineOpen_ = false;
    static constexpr std::size_t kNoMark = 4;
    std::size_t markSeen_ = kNoMark;
    bool marksCount_;
    bool countsLines_;

    LineInserter inserter_;
};

// The name of each outcome, in the enumeration's order.
#define MORVELIN_PIPELINE_OUTCOME_NAME(name) #name,
inline constexpr std::array kPipelineOutcomeNames = {
    MORVELIN_PIPELINE_OUTCOMES(MORVELIN_PIPELINE_OUTCOME_NAME)};
#undef MORVELIN_PIPELINE_OUTCOME_NAME

}  // namespace core
