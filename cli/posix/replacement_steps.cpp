/*
 * Carries out, with POSIX calls, the steps that write a temporary file and rename it over its
 * target. One descriptor and one path, set by Create, serve the steps up to Close or Discard. From
 * Create until either of those, the path is also armed in the signal handler, so that an ending
 * signal removes the file. Each failure is returned as the errno of its call.
 */
#include "cli/output/replacement_steps.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "cli/posix/file_attributes.h"
#include "cli/posix/io.h"
#include "cli/posix/signals.h"

namespace cli {

namespace {

[[nodiscard]] ReplacementSteps::Error LastError()
{
    return static_cast<ReplacementSteps::Error>(errno);
}

class PosixReplacementSteps : public ReplacementSteps {
public:
    PosixReplacementSteps() = default;
    PosixReplacementSteps(const PosixReplacementSteps&) = delete;
    PosixReplacementSteps& operator=(const PosixReplacementSteps&) = delete;
    ~PosixReplacementSteps() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    Error Create(const std::string& path) override
    {
        // O_EXCL makes a name already in use fail with EEXIST, which EffectOf turns into
        // NameTaken, rather than open another's file. Mode 0600 keeps the contents to the owner
        // until KeepAttributes runs.
        fd_ = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd_ < 0) {
            return LastError();
        }
        // The handler keeps the pointer, not a copy, so path_ must be set first and stay unchanged
        // while armed.
        path_ = path;
        ArmTemporaryFile(path_.c_str());
        return 0;
    }

    Error Write(std::string_view bytes) override
    {
        return static_cast<Error>(WriteFully(fd_, bytes));
    }

    Error KeepAttributes(const std::string& target, bool existed, std::string& unkept) override
    {
        struct stat status {};
        if (existed && ::stat(target.c_str(), &status) == 0) {
            return static_cast<Error>(KeepAttributesOf(fd_, target, status, unkept));
        }
        // A target gone since it was seen (ENOENT) counts as new. With `existed` false, stat is
        // not called and errno means nothing here.
        if (existed && errno != ENOENT) {
            unkept = "its owner and mode";
            return LastError();
        }
        return static_cast<Error>(GiveNewFileAccess(fd_, target, unkept));
    }

    Error Flush() override { return ::fsync(fd_) == 0 ? 0 : LastError(); }

    Error Close() override
    {
        DisarmTemporaryFile();
        // The descriptor is given up before the result is known, so the destructor cannot close it
        // twice. An interrupted close counts as done.
        return ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR ? 0 : LastError();
    }

    void Discard() override
    {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
        ::unlink(path_.c_str());
        // Disarmed only after the unlink, so that a signal in between still finds the file armed.
        DisarmTemporaryFile();
    }

    // rename() is all or nothing: whatever it fails with, both names are as they were.
    Error Replace(const std::string& temporary, const std::string& target) override
    {
        return Move(temporary, target);
    }

    Error Move(const std::string& temporary, const std::string& target) override
    {
        return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : LastError();
    }

    // A system that cannot sync a directory has nothing more to do for it.
    void SyncDirectory(const std::string& directory) override
    {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    [[nodiscard]] Effect EffectOf(Call call, Error error) const override
    {
        return call == Call::Create && error == EEXIST ? Effect::NameTaken : Effect::Unchanged;
    }

    [[nodiscard]] std::string Describe(Error error) const override
    {
        return std::strerror(static_cast<int>(error));
    }

    // Holds do not nest: a second one would overwrite previous_ with a mask that already blocks
    // the signals.
    void HoldInterrupts() override { previous_ = HoldEndingSignals(); }
    void ReleaseInterrupts() override { ReleaseEndingSignals(previous_); }
    // A signal that came while they were held; one that came before has ended the program.
    [[nodiscard]] bool Interrupted() const override { return EndingSignalHeldBack(); }
    void KeepRunningThroughInterrupts() override { NoteEndingSignals(); }
    [[nodiscard]] std::string LateInterrupt() const override { return NotedSignal(); }

private:
    int fd_ = -1;
    std::string path_;
    sigset_t previous_{};
};

}  // namespace

std::unique_ptr<ReplacementSteps> SystemReplacementSteps()
{
    return std::make_unique<PosixReplacementSteps>();
}

}  // namespace cli
