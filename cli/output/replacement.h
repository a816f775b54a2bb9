#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "cli/output/output_file.h"
#include "cli/output/replacement_steps.h"

namespace cli {

// A regular file replaced whole by -o: the same sequence on every system, over its steps.
//
// The output goes to a new file beside the target, named as cli/output/temporary_name.h tells
// ("list.txt.morvelin-x1y2z3.tmp"), readable by its owner alone while it is written. Commit() gives
// it what of the target must be kept, puts it on the disk, and puts it in the target's place, after
// which the directory is put on the disk too. Whatever fails, the target holds its old content
// whole or its new content whole, or the message names the file that holds the new content:
//
// - a failure before the file takes the target's place removes it, and the target stays;
// - an interrupt that has come before then refuses the commit, in the same way; one that comes
//   once the new file is being put in its place no longer ends the program (LateInterruptNote);
// - a file held by another process for a moment (a virus scanner) is tried again a few times,
//   with a short pause that doubles;
// - where the system has removed the target or put it under another name without putting the
//   new file in its place (ReplaceFileW's ERROR_UNABLE_TO_MOVE_REPLACEMENT and _2), the new file
//   is moved there, and if that fails too it stays, and the message names it;
// - after an error the program does not recognise the new file stays, and the message names it.
class ReplacingOutput : public OutputFile {
public:
    static constexpr std::chrono::milliseconds kFirstPause{50};

    // `name` is the output as the user named it; `target` the file it leads to, links followed,
    // which `exists` or not. Fails with an IoError when no file can be made beside it.
    ReplacingOutput(std::unique_ptr<ReplacementSteps> steps, const std::string& name,
                    std::string target, bool exists,
                    std::chrono::milliseconds firstPause = kFirstPause);
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;
    ~ReplacingOutput() override;

    void Write(std::string_view bytes) override;
    [[nodiscard]] bool WritesThrough() const noexcept override { return false; }
    void Commit() override;
    [[nodiscard]] std::string LateInterruptNote() const override;

private:
    // Replace or Move, again while the file is busy; returns the last error.
    [[nodiscard]] ReplacementSteps::Error Attempt(ReplacementSteps::Call call);
    void PutInPlace();
    [[nodiscard]] std::string Failure(std::string_view action, ReplacementSteps::Error error) const;
    // Removes the new file and fails with `message`.
    [[noreturn]] void Abandon(const std::string& message);
    // Leaves the new file where it is and fails with `error`, naming the file.
    [[noreturn]] void Keep(ReplacementSteps::Error error);

    std::unique_ptr<ReplacementSteps> steps_;
    std::string what_;
    std::string target_;
    bool exists_;
    std::chrono::milliseconds firstPause_;
    std::string temporary_;
    // Whether the new file is there under its own name for the destructor to remove.
    bool pending_ = false;
};

}  // namespace cli
