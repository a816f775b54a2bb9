#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/byte_stream.h"

namespace cli {

// What -o writes to, one definition of Open per system.
//
// A regular file, named directly or through symbolic links, is replaced whole by Commit(), as
// cli/output/replacement.h tells: nothing but a complete file ever appears under the name, the
// links stay, and what of the old file the system lets be kept is kept (owner, group, mode, ACL
// and extended attributes), never letting in more than the shell's `>` would. A file with
// several hard links is detached from the others, which keep the old content. Destroyed before
// Commit(), it leaves the old file as it was, and so does an interrupt while it is written (any
// signal that would end the program; Ctrl+C, Ctrl+Break, closing the console).
//
// A name of a descriptor the program holds (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written
// through that descriptor as the shell opened it: appending or not, from where it stands.
// Anything else (a device, a FIFO, another process's descriptor) is opened as the shell's `>`
// opens it and written straight through; a Windows console (CON) is written as text, as
// standard output on a console is.
//
// A directory, or a file its user may not write (as the shell's `>` refuses it), fails in
// Open(), before any input is read; so does a file its user may write but the system will not
// let be replaced (another user's in a directory with the sticky bit, one its user may not
// remove, one with chattr's flags against change), with the reason.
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
    // replacement (see cli/output/replacement.h); empty when none came.
    [[nodiscard]] virtual std::string LateInterruptNote() const { return {}; }
};

// What a message says to do about a file its user may write but not replace.
inline constexpr std::string_view kWriteInPlaceInstead =
    "write it in place with the shell's '>', or copy the output over it";

}  // namespace cli
