#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "base/utf8.h"
#include "cli/shown_text.h"

namespace cli {

namespace {

struct Option {
    std::string_view longName;
    char shortName;  // '\0' for none
    bool takesValue;
};

// clang-format off
constexpr Option kOptions[] = {
    {"position", 'p', true},
    {"insert", 'i', true},
    {"output", 'o', true},
    {"encoding", 'e', true},
    {"code-points", '\0', false},
    {"help", 'h', false},
    {"version", '\0', false},
};
// clang-format on

[[nodiscard]] Encoding ParseEncoding(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    if (lower == "utf-8" || lower == "utf8") {
        return Encoding::Utf8;
    }
    if (lower == "cp1251" || lower == "windows-1251") {
        return Encoding::Cp1251;
    }
    if (lower == "utf-16le" || lower == "utf16le") {
        return Encoding::Utf16Le;
    }
    if (lower == "utf-16be" || lower == "utf16be") {
        return Encoding::Utf16Be;
    }
    throw UsageError("unknown encoding " + Quoted(name) +
                     " (use utf-8, cp1251, utf-16le or utf-16be)");
}

// Takes in one option; returns false when it ends the parse (--help, --version).
[[nodiscard]] bool Apply(const Option& option, std::string value, CommandLine& result)
{
    switch (option.shortName) {
    case 'p':
        result.positionText = std::move(value);
        return true;
    case 'i':
        result.insertion = std::move(value);
        return true;
    case 'o':
        result.outputFile = std::move(value);
        return true;
    case 'e':
        result.encoding = ParseEncoding(value);
        return true;
    case 'h':
        result.command = Command::ShowHelp;
        return false;
    default:
        break;
    }
    if (option.longName == "code-points") {
        result.countCodePoints = true;
        return true;
    }
    result.command = Command::ShowVersion;
    return false;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments)
{
    CommandLine result;
    bool havePosition = false;
    bool haveInsertion = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // How every Windows program is asked for its help; no one means a file by it.
        if (!optionsEnded && argument == "/?") {
            result.command = Command::ShowHelp;
            return result;
        }
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            result.inputFiles.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        // Each round takes one option: a long one, or the next letter of a group like -hp5.
        std::size_t letter = 1;
        while (letter < argument.size()) {
            const Option* option = nullptr;
            std::string_view shownName;
            std::optional<std::string_view> attached;
            if (argument[1] == '-') {
                const std::string_view nameAndValue = argument.substr(2);
                const std::size_t equals = nameAndValue.find('=');
                const std::string_view name = nameAndValue.substr(0, equals);
                if (equals != std::string_view::npos) {
                    attached = nameAndValue.substr(equals + 1);
                }
                shownName = argument.substr(0, 2 + name.size());
                for (const Option& candidate : kOptions) {
                    if (candidate.longName == name) {
                        option = &candidate;
                    }
                }
                letter = argument.size();
            } else {
                // A letter that is no option is named whole, even when it takes several bytes.
                shownName =
                    argument.substr(letter, base::utf8::CharLength(argument.substr(letter)));
                for (const Option& candidate : kOptions) {
                    if (shownName.size() == 1 && candidate.shortName == shownName[0]) {
                        option = &candidate;
                    }
                }
                letter += shownName.size();
                if (option != nullptr && option->takesValue && letter < argument.size()) {
                    attached = argument.substr(letter);
                    letter = argument.size();
                }
            }
            std::string name(argument[1] == '-' ? "" : "-");
            name.append(shownName);
            if (option == nullptr) {
                throw UsageError("unknown option " + Quoted(name));
            }

            std::string value;
            if (option->takesValue) {
                if (attached) {
                    value = *attached;
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    throw UsageError("option " + Quoted(name) + " needs a value");
                }
            } else if (attached) {
                throw UsageError("option " + Quoted(name) + " takes no value");
            }
            havePosition = havePosition || option->shortName == 'p';
            haveInsertion = haveInsertion || option->shortName == 'i';
            if (!Apply(*option, std::move(value), result)) {
                return result;
            }
        }
    }
    if (!havePosition) {
        throw UsageError("missing -p POSITION");
    }
    if (!haveInsertion) {
        throw UsageError("missing -i TEXT");
    }
    return result;
}

std::string_view HelpText() noexcept
{
    return "Usage: morvelin-cli -p POSITION -i TEXT [-o OUTPUT] [-e ENCODING] [FILE]...\n"
           "Insert TEXT into every non-empty line of the FILEs so that it begins at\n"
           "character POSITION, and write the lines to standard output. With no FILE, or\n"
           "where FILE is -, read standard input. On Windows, * and ? in a FILE are\n"
           "expanded.\n"
           "\n"
           "  -p, --position=POSITION  character the insertion begins at, counting from 1:\n"
           "                           a 32-bit integer, decimal or hexadecimal after $, x\n"
           "                           or 0x, spaces and a sign allowed before it; 1 or\n"
           "                           less puts TEXT first, past the end of a line puts\n"
           "                           it last\n"
           "  -i, --insert=TEXT        text to insert\n"
           "  -o, --output=OUTPUT      write OUTPUT instead of standard output (see below)\n"
           "  -e, --encoding=ENCODING  utf-8 (default): a file that opens with a UTF-16\n"
           "                           byte-order mark is read and written as UTF-16;\n"
           "                           utf-16le, utf-16be: every file is UTF-16; cp1251:\n"
           "                           a character is a byte, and TEXT is converted to\n"
           "                           cp1251\n"
           "      --code-points        in UTF-8 and UTF-16, count code points, as sed, awk\n"
           "                           and python do, rather than characters as a reader\n"
           "                           sees them\n"
           "  -h, --help               show this help and exit\n"
           "      --version            show the version and exit\n"
           "\n"
           "A character is what a reader sees as one, an extended grapheme cluster: a\n"
           "letter with its combining marks, a flag, an emoji sequence. So in \"и\xCC\x86ог\",\n"
           "with й written as и and U+0306, position 2 gives \"и\xCC\x86-ог\", never\n"
           "\"и-\xCC\x86ог\". A byte that is not UTF-8 counts as one character.\n"
           "\n"
           "Empty lines stay as they are. Line breaks, LF or CR LF, are kept line by line,\n"
           "and no other byte is changed. A byte-order mark opening a file is kept and not\n"
           "counted. A file that ends without a line break gets one when more lines\n"
           "follow, so that lines never run on from one file into the next. Each file\n"
           "comes out in its own encoding.\n"
           "\n"
           "Standard output goes on past a FILE that cannot be read, as cat does: the\n"
           "others are written and the status is 1. A file named by -o is replaced only\n"
           "once all is written, keeping its owner, group, mode, ACL and extended\n"
           "attributes as far as its user may, never letting in more than the shell's >\n"
           "would, and is left as it was on any failure or interrupt; one its user may\n"
           "not write is refused, as the shell's > refuses it. A signal that comes once\n"
           "the new file is being put in place is noted, and the status is 0. Through a\n"
           "symbolic link, the file the link leads to is replaced. A file with several\n"
           "hard links gets a new one of its own, the other names keep the old text.\n"
           "/dev/stdout and /dev/fd/N write through that descriptor as the shell opened\n"
           "it (>> appends); a device or FIFO is written straight through.\n"
           "\n"
           "-o writes the new file beside the old one as NAME.morvelin-XXXXXX.tmp. Only\n"
           "an end no program sees coming (kill -9, a crash) leaves it there, with what\n"
           "was written so far: ls *.morvelin-*.tmp finds it, and it may be deleted.\n"
           "\n"
           "Exit status: 0 success, 1 a file could not be read or written, 2 a usage error\n"
           "(including a POSITION that is not an integer or a TEXT that cp1251 cannot\n"
           "hold).\n";
}

std::string_view VersionText() noexcept { return "morvelin-cli " MORVELIN_VERSION "\n"; }

}  // namespace cli
