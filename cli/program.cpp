#include "cli/program.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "app/error_box_text.h"
#include "cli/buffer_ring.h"
#include "cli/command_line.h"
#include "cli/concurrency.h"
#include "cli/input/input_file.h"
#include "cli/input/read_ahead.h"
#include "cli/io_error.h"
#include "cli/output/output_file.h"
#include "cli/output/write_behind.h"
#include "cli/shown_text.h"
#include "core/file_pipeline.h"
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

struct Run {
    const StandardStreams& streams;
    // What is written: standard output or -o's. Written through, it may be an input's own file.
    core::ByteSink& output;
    const Overlap& overlap;
    // The buffers of the stage that reads ahead, where there is one.
    std::span<char> readAhead;
    WriteBehind& writer;
    core::FilePipeline& pipeline;
};

[[nodiscard]] core::FilePipeline::Encoding PipelineEncoding(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf16Le:
        return core::FilePipeline::Encoding::Utf16Le;
    case Encoding::Utf16Be:
        return core::FilePipeline::Encoding::Utf16Be;
    case Encoding::Cp1251:
        return core::FilePipeline::Encoding::Cp1251;
    case Encoding::Utf8:
        break;
    }
    return core::FilePipeline::Encoding::Utf8;
}

// An input as messages name it.
[[nodiscard]] std::string Named(const std::string& name)
{
    return name == "-" ? "standard input" : Quoted(name);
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
    if (InputIsOutput(*raw, run.output)) {
        return "cannot read " + Named(name) + ": input file is output file";
    }
    // A large file is read ahead, on a thread of its own, and then its output written behind.
    std::optional<ReadAhead> ahead;
    if (const std::optional<std::uint64_t> left = BytesLeftToRead(*raw);
        !run.readAhead.empty() && left && *left > run.overlap.from) {
        run.writer.Expect(*left);
        ahead.emplace(*raw, run.readAhead);
    }
    const bool typed = name == "-" && run.streams.inputIsConsole;
    // Each read goes straight into the pipeline: read ahead, the pipeline takes the bytes where
    // they were read into; else the read is into the pipeline's own space. A file that cannot be
    // read to its end ends where it fails: what was read of it is written as if the file ended
    // there, and the failure is reported after it.
    core::FilePipeline& pipeline = run.pipeline;
    pipeline.BeginInput(typed ? core::FilePipeline::Input::TypedText
                              : core::FilePipeline::Input::File);
    std::optional<std::string> failure;
    core::FilePipeline::Outcome outcome = core::FilePipeline::Outcome::Done;
    while (outcome == core::FilePipeline::Outcome::Done) {
        std::string_view readAhead;
        std::size_t read = 0;
        try {
            if (ahead) {
                readAhead = ahead->Next();
            } else {
                read = raw->Read(pipeline.InputSpace());
            }
        } catch (const IoError& e) {
            failure = e.Message();
        }
        if (readAhead.empty() && read == 0) {
            break;
        }
        outcome = ahead ? pipeline.Feed(readAhead) : pipeline.CommitInput(read);
    }
    pipeline.EndInput();
    if (outcome == core::FilePipeline::Outcome::InsertionNotUtf16) {
        return "cannot insert into " + Named(name) +
               ": it is UTF-16, and the insertion text is not UTF-8";
    }
    return failure;
}

}  // namespace

Overlap OverlapWhereItPays()
{
    constexpr std::uint64_t kPlainUpTo = std::uint64_t{4} * core::LineInserter::kDefaultBufferSize;
    return {AvailableProcessors() > 1, kPlainUpTo};
}

int RunProgram(std::span<const std::string> arguments, const StandardStreams& streams,
               const Overlap& overlap)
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

        const core::FilePipeline::Texts texts =
            core::FilePipeline::Check(commandLine.positionText, commandLine.insertion,
                                      PipelineEncoding(commandLine.encoding));
        switch (texts.outcome) {
        case core::FilePipeline::Outcome::PositionNotAnInteger:
            // Word for word what the window program's error box shows for the same text, but for
            // escapes.
            try {
                streams.error.Write(Shown(app::ErrorBoxText(texts.message)) + "\n");
            } catch (const IoError&) {
            }
            return kExitUsageError;
        case core::FilePipeline::Outcome::InsertionUnencodable:
            return ReportUsageError(
                streams.error, "the insertion text cannot be written in cp1251: " + texts.message);
        case core::FilePipeline::Outcome::InsertionNotUtf16:
            return ReportUsageError(streams.error,
                                    "the insertion text cannot be written in UTF-16: it is not "
                                    "UTF-8");
        case core::FilePipeline::Outcome::Done:
            break;
        }

        // Every pattern is expanded before anything is created, so that none can take in the
        // temporary file of -o. A pattern that fails is reported where it stands.
        struct Input {
            std::string name;
            std::optional<std::string> failure;
        };
        std::vector<Input> inputs;
        for (const std::string& argument : commandLine.inputFiles) {
            if (argument == "-") {
                inputs.push_back({argument, std::nullopt});
                continue;
            }
            try {
                for (std::string& name : ExpandFileArgument(argument)) {
                    inputs.push_back({std::move(name), std::nullopt});
                }
            } catch (const IoError& e) {
                inputs.push_back({argument, e.Message()});
            }
        }
        if (commandLine.inputFiles.empty()) {
            inputs.push_back({"-", std::nullopt});
        }

        // Opened before any input is read, so that an output that cannot be written fails first.
        std::unique_ptr<OutputFile> file;
        if (commandLine.outputFile && *commandLine.outputFile != "-") {
            file = OutputFile::Open(*commandLine.outputFile);
        }
        // Standard output, a device or a pipe goes on past an input that fails, as cat does; a
        // file is replaced with all of the output or not at all.
        const bool goOnPastFailures = file == nullptr || file->WritesThrough();
        // In cp1251 every character is one byte, and one cluster.
        core::CharacterRule rule = commandLine.countCodePoints ? core::CharacterRule::CodePoints
                                                               : core::CharacterRule::Clusters;
        if (commandLine.encoding == Encoding::Cp1251) {
            rule = core::CharacterRule::Bytes;
        }
        core::ByteSink& output = file ? *file : streams.output;
        const bool textOutput = file ? file->IsConsole() : streams.outputIsConsole;
        // The two stages' buffers in one block, which costs nothing until they start. What a
        // console shows is for a person, who sees it beside the messages: written as it comes.
        std::optional<BufferMemory> memory;
        std::span<char> reading;
        std::span<char> writing;
        if (overlap.enabled) {
            try {
                memory.emplace(2 * BufferRing::kStageMemory);
                reading = memory->Bytes().first(BufferRing::kStageMemory);
                if (!textOutput) {
                    writing = memory->Bytes().last(BufferRing::kStageMemory);
                }
            } catch (const std::bad_alloc&) {
                // Then in turn, on one thread.
            }
        }
        WriteBehind writer(output, writing, overlap.from);
        // No one asks for the count of lines here.
        core::FilePipeline pipeline(writer, {.position = texts.position,
                                             .insertion = texts.insertion,
                                             .rule = rule,
                                             .encoding = PipelineEncoding(commandLine.encoding),
                                             .textOutput = textOutput,
                                             .countLines = false});
        const Run run{streams, output, overlap, reading, writer, pipeline};

        int status = kExitSuccess;
        // Reports a failed input, after all that came before it; returns whether to go on with
        // the next.
        const auto failed = [&](const std::string& message) {
            writer.Drain();
            Report(streams.error, message);
            status = kExitIoError;
            return goOnPastFailures;
        };
        for (const Input& input : inputs) {
            const std::optional<std::string> failure =
                input.failure ? input.failure : TransformFile(run, input.name);
            if (failure && !failed(*failure)) {
                return status;
            }
        }
        pipeline.Finish();
        writer.Drain();
        if (file) {
            file->Commit();
            if (const std::string note = file->LateInterruptNote(); !note.empty()) {
                Report(streams.error, note);
            }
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
