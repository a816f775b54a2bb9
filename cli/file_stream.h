#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/byte_stream.h"

namespace cli {

// The system's files and standard streams as byte sources and sinks. Names are UTF-8 on every
// system; nothing is translated on the way (no CR LF conversion on Windows). Every failure is an
// IoError whose message names the file, escaped as cli/shown_text.h shows it.

[[nodiscard]] std::unique_ptr<core::ByteSource> OpenInputFile(const std::string& name);

// Whether `input` (opened by OpenInputFile, or StandardInput) is the file `output` (StandardOutput)
// writes, with bytes yet to read: what is written would be read again, and again, without end
// (`morvelin-cli ... list.txt >> list.txt`). As cat tells it: one regular file, the same device
// and inode (on Windows volume and file index), the input not at its end. Anything else is not.
[[nodiscard]] bool InputIsOutput(core::ByteSource& input, core::ByteSink& output);

// What -o writes to.
//
// A regular file, named directly or through symbolic links, is replaced whole by Commit(), as
// cli/replacement.h tells: nothing but a complete file ever appears under the name, the links
// stay, and what of the old file the system lets be kept is kept (owner, group, mode, ACL and
// extended attributes). A file with several hard links is detached from the others, which keep
// the old content. Destroyed before Commit(), it leaves the old file as it was, and so does an
// interrupt while it is written (any signal that would end the program; Ctrl+C, Ctrl+Break,
// closing the console).
//
// Anything else (a device, a FIFO, a pipe, a file named through a descriptor such as
// /dev/stdout or /dev/fd/N) is opened as the shell's `>` opens it and written straight through;
// a Windows console (CON) is written as text, as standard output on a console is.
//
// A directory, or a file its user may not write (as the shell's `>` refuses it), fails in
// Open(), before any input is read; so does a file its user may write but the system will not
// let be replaced (another user's in a directory with the sticky bit, one that may not be
// removed, one with chattr's flags against change), with the reason.
// What a message says to do about a file its user may write but not replace.
inline constexpr std::string_view kWriteInPlaceInstead =
    "write it in place with the shell's '>', or copy the output over it";

class OutputFile : public core::ByteSink {
public:
    [[nodiscard]] static std::unique_ptr<OutputFile> Open(const std::string& name);

    // Whether what is written reaches the target at once rather than all at once at the end.
    [[nodiscard]] virtual bool WritesThrough() const noexcept = 0;

    // Whether it is a console, which takes text (UTF-8) as standard output on a console does
    // (see StandardOutputIsConsole) rather than the bytes of the files: on Windows only.
    [[nodiscard]] virtual bool IsConsole() const noexcept { return false; }

    virtual void Commit() = 0;

    // After Commit: what to tell the user of an interrupt that came too late to stop a
    // replacement (see cli/replacement.h); empty when none came.
    [[nodiscard]] virtual std::string LateInterruptNote() const { return {}; }
};

// Keeps a closed standard descriptor (0, 1 or 2) from being taken by a file the program opens,
// where it would be read or written as that stream; the closed stream itself then fails when it
// is used ("cannot read standard input: Bad file descriptor"). Call first thing in main.
void GuardStandardStreams();

[[nodiscard]] core::ByteSource& StandardInput();
[[nodiscard]] core::ByteSink& StandardOutput();
// Writes text the program shows to a person; on a Windows console it appears as UTF-16.
[[nodiscard]] core::ByteSink& StandardError();

// Whether the standard stream is a console, read and written as text (UTF-8 here, UTF-16 to the
// console) rather than as bytes: on Windows only.
[[nodiscard]] bool StandardInputIsConsole();
[[nodiscard]] bool StandardOutputIsConsole();

// The file names a FILE argument stands for. Windows shells leave * and ? to the program: there
// they are matched against the names in the argument's last component, directories and hidden
// and system files left out, in the order Explorer shows them (cli/wildcards_windows.h); a
// pattern that matches nothing is an IoError naming it. Elsewhere the shell has expanded them
// already, and the argument is its only name.
[[nodiscard]] std::vector<std::string> ExpandFileArgument(const std::string& argument);

}  // namespace cli
