#include "cli/program.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

#include "cli/command_line.h"
#include "cli/cp1251.h"
#include "cli/file_stream.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"

namespace {

// Messages must not turn one failure into another: a standard error that cannot be written is
// left at that.
void Report(ByteSink& error, std::string_view message)
{
    try {
        error.Write(message);
    } catch (const IoError&) {
    }
}

[[nodiscard]] int ReportUsageError(ByteSink& error, std::string_view message)
{
    Report(error, std::string("morvelin-cli: ")
                      .append(message)
                      .append("\nTry 'morvelin-cli --help' for more information.\n"));
    return kExitUsageError;
}

void TransformInputs(const CommandLine& commandLine, LineInserter& inserter, ByteSource& input)
{
    if (commandLine.inputFiles.empty()) {
        inserter.Transform(input);
    }
    for (const std::string& name : commandLine.inputFiles) {
        if (name == "-") {
            inserter.Transform(input);
        } else {
            inserter.Transform(*OpenInputFile(name));
        }
    }
    inserter.Flush();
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
            position = TextToInteger(commandLine.positionText);
        } catch (const EConvertError& e) {
            // Word for word what the window program shows for the same text.
            Report(streams.error, e.Message() + ".\n");
            return kExitUsageError;
        }
        std::string insertion = commandLine.insertion;
        if (commandLine.encoding == Encoding::Cp1251) {
            try {
                insertion = cp1251::FromUtf8(insertion);
            } catch (const cp1251::UnencodableError& e) {
                return ReportUsageError(
                    streams.error,
                    "the insertion text cannot be written in cp1251: " + e.Message());
            }
        }

        // In cp1251 every character is one byte, and one cluster.
        CharacterRule rule =
            commandLine.countCodePoints ? CharacterRule::CodePoints : CharacterRule::Clusters;
        if (commandLine.encoding == Encoding::Cp1251) {
            rule = CharacterRule::Bytes;
        }
        if (!commandLine.outputFile || *commandLine.outputFile == "-") {
            LineInserter inserter(position, insertion, rule, LineFormat::TextFile, streams.output);
            TransformInputs(commandLine, inserter, streams.input);
            return kExitSuccess;
        }
        const std::unique_ptr<OutputFile> output = OutputFile::Create(*commandLine.outputFile);
        LineInserter inserter(position, insertion, rule, LineFormat::TextFile, *output);
        TransformInputs(commandLine, inserter, streams.input);
        output->Commit();
        return kExitSuccess;
    } catch (const IoError& e) {
        Report(streams.error, std::string("morvelin-cli: ").append(e.Message()) + "\n");
        return kExitIoError;
    } catch (const std::exception& e) {
        Report(streams.error, std::string("morvelin-cli: ").append(e.what()) + "\n");
        return kExitIoError;
    }
}
