#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cli {

// The steps by which -o replaces a file (cli/output/replacement.h), each one system call of
// POSIX or Win32, and the holding of interrupts around them. Each step says how it went; what to
// do about it is decided once, in the replacement, for every system. One ReplacementSteps holds
// at most one file open, the temporary file it created last. Paths are UTF-8, as a person would
// write them.
class ReplacementSteps {
public:
    // The system's number for an error: errno, or GetLastError() on Windows; 0 for none.
    using Error = std::uint32_t;

    // The calls whose failures mean different things for the files on disk.
    enum class Call { Create, Replace, Move };

    // What a failed call left on disk, as far as the replacement must know.
    enum class Effect {
        // Create: another file has the name; another name may do.
        NameTaken,
        // Replace, Move: another process holds one of the files for a moment (a virus scanner
        // that opens a file just written); the same call may succeed a little later.
        Busy,
        // Replace: there is no file to replace (any more).
        TargetMissing,
        // Replace: the replaced file is gone; the new one is whole under its temporary name.
        TargetRemoved,
        // Replace: the replaced file is under a name the program does not know; the new one is
        // whole under its temporary name.
        TargetRenamed,
        // Both files keep their names and contents.
        Unchanged,
        // An error the program does not recognise: what is on disk is not known, so nothing may
        // be removed.
        Unknown,
    };

    ReplacementSteps() = default;
    ReplacementSteps(const ReplacementSteps&) = delete;
    ReplacementSteps& operator=(const ReplacementSteps&) = delete;
    virtual ~ReplacementSteps() = default;

    // Makes a new file at `path` for writing, readable by its owner alone, and fails with an
    // error that means NameTaken if the name is taken. Until Close() or Discard(), an interrupt
    // or the end of the program removes the file.
    [[nodiscard]] virtual Error Create(const std::string& path) = 0;
    [[nodiscard]] virtual Error Write(std::string_view bytes) = 0;
    // Gives the open file what of `target` must outlive the replacement and is not carried over
    // by Replace itself (POSIX: owner, group, mode, access control list and other extended
    // attributes, harmless file flags; nothing on Windows, where ReplaceFileW carries them).
    // `existed` says whether there was a target when the file was created. On failure `unkept`
    // says what could not be kept ("its access control list").
    [[nodiscard]] virtual Error KeepAttributes(const std::string& target, bool existed,
                                               std::string& unkept) = 0;
    // Puts what was written on the disk.
    [[nodiscard]] virtual Error Flush() = 0;
    // Closes the file; it stays under its name, for Replace or Move to take it (call with the
    // interrupts held).
    [[nodiscard]] virtual Error Close() = 0;
    // Closes the file if it is open and removes it.
    virtual void Discard() = 0;
    // Puts the closed file `temporary` in place of `target`, which exists, keeping what of it
    // the system keeps.
    [[nodiscard]] virtual Error Replace(const std::string& temporary,
                                        const std::string& target) = 0;
    // Gives `temporary` the name `target`, which need not exist.
    [[nodiscard]] virtual Error Move(const std::string& temporary, const std::string& target) = 0;
    // Puts on the disk that `directory` holds a new name, where the system can.
    virtual void SyncDirectory(const std::string& directory) = 0;

    [[nodiscard]] virtual Effect EffectOf(Call call, Error error) const = 0;
    // The system's own description of an error ("No space left on device").
    [[nodiscard]] virtual std::string Describe(Error error) const = 0;

    // Between these two an interrupt waits, so that the file on disk is never caught half
    // renamed. Not nested.
    virtual void HoldInterrupts() = 0;
    virtual void ReleaseInterrupts() = 0;
    // Whether an interrupt has come that the program has not ended by yet: one held back
    // (POSIX), or one whose handler waits to end the program (Windows, where the console's
    // control handler runs on a thread of its own).
    [[nodiscard]] virtual bool Interrupted() const = 0;
    // Once the new file has the target's name, with the interrupts held: from then until the
    // program ends, an interrupt (but for a fault) no longer ends it. The target holds its new
    // content whole, and a failure status would have a script that tries again write it twice.
    virtual void KeepRunningThroughInterrupts() = 0;
    // The interrupt that came since KeepRunningThroughInterrupts ("SIGTERM", "Ctrl+C"), if any.
    [[nodiscard]] virtual std::string LateInterrupt() const = 0;
};

// The system's own.
[[nodiscard]] std::unique_ptr<ReplacementSteps> SystemReplacementSteps();

}  // namespace cli
