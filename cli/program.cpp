#include "cli/program.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/text_rules.h"
#include "base/utf8.h"
#include "cli/command_line.h"
#include "cli/cp1251.h"
#include "cli/file_stream.h"
#include "cli/shown_text.h"
#include "cli/utf16_stream.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"

namespace cli {

namespace {

// Messages must not turn one failure into another: a standard error that cannot be written is
// left at that. Whatever the user typed in them is shown escaped.
void Report(core::ByteSink& error, std::string_view message, std::string_view after = "")
{
    try {
        error.Write("morvelin-cli: " + Shown(message) + "\n" + std::string(after));
    } catch (const IoError&) {
    }
}

[[nodiscard]] int ReportUsageError(core::ByteSink& error, std::string_view message)
{
    Report(error, message, "Try 'morvelin-cli --help' for more information.\n");
    return kExitUsageError;
}

[[nodiscard]] bool IsUtf8(std::string_view text) noexcept
{
    while (!text.empty()) {
        const std::size_t length = base::utf8::CharLength(text, base::utf8::Surrogates::Accept);
        if (base::utf8::DecodeChar(text.substr(0, length)) == base::utf8::kNotACodePoint) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// A file that cannot be read to its end ends where it fails: what was read of it is written as
// if the file ended there, and the failure is reported after it.
class ReadFailureCatcher : public core::ByteSource {
public:
    explicit ReadFailureCatcher(core::ByteSource& source) : source_(source) {}

    std::size_t Read(std::span<char> buffer) override
    {
        if (failure_) {
            return 0;
        }
        try {
            return source_.Read(buffer);
        } catch (const IoError& e) {
            failure_ = e.Message();
            return 0;
        }
    }

    [[nodiscard]] const std::optional<std::string>& Failure() const noexcept { return failure_; }

private:
    core::ByteSource& source_;
    std::optional<std::string> failure_;
};

// Console input in cp1251 mode: the text typed, in cp1251, a character cp1251 has no code for
// as '?'.
class Cp1251FromText : public core::ByteSource {
public:
    explicit Cp1251FromText(core::ByteSource& text) : text_(text) {}

    std::size_t Read(std::span<char> buffer) override
    {
        while (converted_.size() == handedOut_) {
            std::string chunk(4096, '\0');
            const std::size_t read = text_.Read(chunk);
            if (read == 0) {
                return 0;
            }
            held_.append(chunk, 0, read);
            const std::size_t whole = EndOfWholeCharacters(held_);
            converted_.clear();
            handedOut_ = 0;
            for (std::string_view rest(held_.data(), whole); !rest.empty();) {
                const std::size_t length = base::utf8::CharLength(rest);
                try {
                    converted_ += cp1251::FromUtf8(rest.substr(0, length));
                } catch (const cp1251::UnencodableError&) {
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

class Cp1251ToText : public core::ByteSink {
public:
    explicit Cp1251ToText(core::ByteSink& text) : text_(text) {}

    void Write(std::string_view bytes) override { text_.Write(cp1251::ToUtf8(bytes)); }

private:
    core::ByteSink& text_;
};

// How one file's lines are written: as the inserter gives them, or in another encoding.
enum class OutputForm { AsIs, Utf16Le, Utf16Be, Cp1251ToText };

// Between the inserter and the output: each file comes out in its own encoding, the way cat
// puts files together. The line break the inserter adds after a file that ended without one
// ends that file's last line, so it goes out in that file's encoding, not the next one's: it is
// the first thing the inserter writes once the next file has content, a CR LF or an LF.
class OutputRouter : public core::ByteSink {
public:
    explicit OutputRouter(core::ByteSink& output)
        : output_(output),
          little_(output, ByteOrder::LittleEndian),
          big_(output, ByteOrder::BigEndian),
          cp1251_(output)
    {
    }

    void BeginFile(OutputForm form)
    {
        current_ = &SinkFor(form);
        diverting_ = openLine_ != nullptr && openLine_ != current_ ? Divert::Break : Divert::None;
    }

    // Writes out what the encoders hold; call after the inserter's Flush.
    void EndFile()
    {
        little_.Finish();
        big_.Finish();
    }

    // Bytes that are no text, written as they are after all that came before.
    void WriteRaw(std::string_view bytes)
    {
        EndFile();
        output_.Write(bytes);
    }

    void Write(std::string_view bytes) override
    {
        while (diverting_ != Divert::None && !bytes.empty()) {
            if (diverting_ == Divert::Break && bytes.front() == '\r') {
                openLine_->Write("\r");
                bytes.remove_prefix(1);
                diverting_ = Divert::LineFeed;
                continue;
            }
            if (bytes.front() == '\n') {
                openLine_->Write("\n");
                bytes.remove_prefix(1);
            }
            diverting_ = Divert::None;
            EndFile();
        }
        if (!bytes.empty()) {
            current_->Write(bytes);
            openLine_ = bytes.back() == '\n' ? nullptr : current_;
        }
    }

private:
    enum class Divert { None, Break, LineFeed };

    core::ByteSink& SinkFor(OutputForm form)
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

    core::ByteSink& output_;
    Utf16Encoder little_;
    Utf16Encoder big_;
    Cp1251ToText cp1251_;
    core::ByteSink* current_ = &output_;
    // The sink of the file whose last line is still open, if there is one.
    core::ByteSink* openLine_ = nullptr;
    Divert diverting_ = Divert::None;
};

struct Run {
    const CommandLine& commandLine;
    const StandardStreams& streams;
    // Whether what is written is UTF-8 text for a console rather than bytes.
    bool outputIsConsole;
    bool insertionIsUtf8;
    core::LineInserter& inserter;
    OutputRouter& router;
};

void TransformUtf16(const Run& run, core::ByteSource& source, ByteOrder order)
{
    Utf16Decoder decoder(source, order);
    OutputForm form = order == ByteOrder::LittleEndian ? OutputForm::Utf16Le : OutputForm::Utf16Be;
    run.router.BeginFile(run.outputIsConsole ? OutputForm::AsIs : form);
    // The decoded text holds an unpaired surrogate in its 3-byte form: one character, never
    // split by the insertion.
    run.inserter.Transform(decoder, base::utf8::Surrogates::Accept);
    run.inserter.Flush();
    run.router.EndFile();
    if (const std::optional<char> odd = decoder.OddByte()) {
        run.router.WriteRaw(std::string_view(&*odd, 1));
    }
}

// Transforms one input; returns the message of its failure, if it has one. A failure to write
// the output is thrown: nothing more can be done then.
[[nodiscard]] std::optional<std::string> TransformFile(const Run& run, const std::string& name)
{
    std::unique_ptr<core::ByteSource> opened;
    core::ByteSource* raw = &run.streams.input;
    if (name != "-") {
        try {
            opened = OpenInputFile(name);
        } catch (const IoError& e) {
            return e.Message();
        }
        raw = opened.get();
    }
    ReadFailureCatcher source(*raw);
    const Encoding encoding = run.commandLine.encoding;

    if (name == "-" && run.streams.inputIsConsole) {
        // Typed text: UTF-8 already, whatever the files are.
        if (encoding == Encoding::Cp1251) {
            Cp1251FromText converted(source);
            run.router.BeginFile(run.outputIsConsole ? OutputForm::Cp1251ToText : OutputForm::AsIs);
            run.inserter.Transform(converted);
        } else {
            OutputForm form = OutputForm::AsIs;
            if (!run.outputIsConsole && encoding == Encoding::Utf16Le) {
                form = OutputForm::Utf16Le;
            } else if (!run.outputIsConsole && encoding == Encoding::Utf16Be) {
                form = OutputForm::Utf16Be;
            }
            run.router.BeginFile(form);
            run.inserter.Transform(source);
        }
        run.inserter.Flush();
        run.router.EndFile();
        return source.Failure();
    }

    switch (encoding) {
    case Encoding::Cp1251:
        run.router.BeginFile(run.outputIsConsole ? OutputForm::Cp1251ToText : OutputForm::AsIs);
        run.inserter.Transform(source);
        run.inserter.Flush();
        break;
    case Encoding::Utf16Le:
        TransformUtf16(run, source, ByteOrder::LittleEndian);
        break;
    case Encoding::Utf16Be:
        TransformUtf16(run, source, ByteOrder::BigEndian);
        break;
    case Encoding::Utf8: {
        MarkDetector detector(source);
        if (const std::optional<ByteOrder> order = detector.Mark()) {
            if (!run.insertionIsUtf8) {
                return "cannot insert into " + (name == "-" ? "standard input" : Quoted(name)) +
                       ": it is UTF-16, and the insertion text is not UTF-8";
            }
            TransformUtf16(run, detector, *order);
            break;
        }
        run.router.BeginFile(OutputForm::AsIs);
        run.inserter.Transform(detector);
        run.inserter.Flush();
        break;
    }
    }
    run.router.EndFile();
    return source.Failure();
}

}  // namespace

int RunProgram(std::span<const std::string> arguments, const StandardStreams& streams)
{
    CommandLine commandLine;
    try {
        commandLine = ParseCommandLine(arguments);
    } catch (const UsageError& e) {
        return ReportUsageError(streams.error, e.Message());
    }

    try {
        if (commandLine.command != Command::Transform) {
            streams.output.Write(commandLine.command == Command::ShowHelp ? HelpText()
                                                                          : VersionText());
            return kExitSuccess;
        }

        std::int32_t position = 0;
        try {
            position = core::TextToInteger(commandLine.positionText);
        } catch (const core::EConvertError& e) {
            // Word for word what the window program's error box shows for the same text, but for
            // escapes.
            try {
                streams.error.Write(Shown(app::ErrorBoxText(e.Message())) + "\n");
            } catch (const IoError&) {
            }
            return kExitUsageError;
        }
        std::string insertion = commandLine.insertion;
        const bool insertionIsUtf8 = IsUtf8(insertion);
        const bool utf16 =
            commandLine.encoding == Encoding::Utf16Le || commandLine.encoding == Encoding::Utf16Be;
        if (commandLine.encoding == Encoding::Cp1251) {
            try {
                insertion = cp1251::FromUtf8(insertion);
            } catch (const cp1251::UnencodableError& e) {
                return ReportUsageError(
                    streams.error,
                    "the insertion text cannot be written in cp1251: " + e.Message());
            }
        } else if (utf16 && !insertionIsUtf8) {
            return ReportUsageError(streams.error,
                                    "the insertion text cannot be written in UTF-16: it is not "
                                    "UTF-8");
        }

        // Opened before any input is read, so that an output that cannot be written fails first.
        std::unique_ptr<OutputFile> file;
        if (commandLine.outputFile && *commandLine.outputFile != "-") {
            file = OutputFile::Open(*commandLine.outputFile);
        }
        // Standard output, a device or a pipe goes on past an input that fails, as cat does; a
        // file is replaced with all of the output or not at all.
        const bool goOnPastFailures = file == nullptr || file->WritesThrough();
        OutputRouter router(file ? *file : streams.output);
        // In cp1251 every character is one byte, and one cluster.
        core::CharacterRule rule = commandLine.countCodePoints ? core::CharacterRule::CodePoints
                                                               : core::CharacterRule::Clusters;
        if (commandLine.encoding == Encoding::Cp1251) {
            rule = core::CharacterRule::Bytes;
        }
        core::LineInserter inserter(position, insertion, rule, core::LineFormat::TextFile, router);
        const Run run{commandLine,     streams,  file ? file->IsConsole() : streams.outputIsConsole,
                      insertionIsUtf8, inserter, router};

        int status = kExitSuccess;
        // Reports a failed input; returns whether to go on with the next.
        const auto failed = [&](const std::string& message) {
            Report(streams.error, message);
            status = kExitIoError;
            return goOnPastFailures;
        };
        std::vector<std::string> inputs = commandLine.inputFiles;
        if (inputs.empty()) {
            inputs.emplace_back("-");
        }
        for (const std::string& input : inputs) {
            std::vector<std::string> names{input};
            if (input != "-") {
                try {
                    names = ExpandFileArgument(input);
                } catch (const IoError& e) {
                    if (!failed(e.Message())) {
                        return status;
                    }
                    continue;
                }
            }
            for (const std::string& name : names) {
                if (const std::optional<std::string> failure = TransformFile(run, name)) {
                    if (!failed(*failure)) {
                        return status;
                    }
                }
            }
        }
        if (file) {
            file->Commit();
        }
        return status;
    } catch (const IoError& e) {
        Report(streams.error, e.Message());
        return kExitIoError;
    } catch (const std::exception& e) {
        Report(streams.error, e.what());
        return kExitIoError;
    }
}

}  // namespace cli
