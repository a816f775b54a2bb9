/*
 * Reads and writes files and the standard streams straight through POSIX descriptors, turning
 * failed calls into IoError with the action, the name and the system's text. Input comes from a
 * descriptor that is either owned or borrowed. A named output is first written to a temporary file
 * beside its target, and Commit renames that over the target; an output destroyed without a
 * successful Commit removes the temporary file and leaves the target as it was. Writes must
 * therefore all come before Commit.
 */
#include "cli/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

[[nodiscard]] std::string Failure(std::string_view action, std::string_view what, int error)
{
    return std::string(action) + " " + std::string(what) + ": " + std::strerror(error);
}

[[nodiscard]] std::string Quoted(std::string_view name)
{
    std::string result(1, '\'');
    return result.append(name) + '\'';
}

void WriteAll(int fd, std::string_view bytes, std::string_view what)
{
    // One write may take only part of the bytes: if 4096 of 10000 are taken, the next turn offers
    // the remaining 5904.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IoError(Failure("cannot write", what, errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

class FdSource : public ByteSource {
public:
    FdSource(int fd, std::string what, bool owned) : fd_(fd), what_(std::move(what)), owned_(owned)
    {
    }
    FdSource(const FdSource&) = delete;
    FdSource& operator=(const FdSource&) = delete;
    ~FdSource() override
    {
        if (owned_) {
            ::close(fd_);
        }
    }

    std::size_t Read(std::span<char> buffer) override
    {
        while (true) {
            const ssize_t read = ::read(fd_, buffer.data(), buffer.size());
            if (read >= 0) {
                // Zero means the end of the input, or an empty buffer; a short count is passed on
                // as it is.
                return static_cast<std::size_t>(read);
            }
            if (errno != EINTR) {
                throw IoError(Failure("cannot read", what_, errno));
            }
        }
    }

private:
    int fd_;
    std::string what_;
    bool owned_;
};

class FdSink : public ByteSink {
public:
    FdSink(int fd, std::string what) : fd_(fd), what_(std::move(what)) {}

    void Write(std::string_view bytes) override { WriteAll(fd_, bytes, what_); }

private:
    int fd_;
    std::string what_;
};

class PosixOutputFile : public OutputFile {
public:
    explicit PosixOutputFile(const std::string& name) : what_(Quoted(name)), name_(name)
    {
        const std::size_t slash = name.rfind('/');
        const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
        // "out/a.txt" has its slash at 3, so the base starts at 4 and the template is
        // "out/.a.txt.XXXXXX". Sharing the target's directory lets rename work, as it cannot cross
        // file systems.
        temporary_ = name.substr(0, baseStart) + "." + name.substr(baseStart) + ".XXXXXX";
        // Overwrites the X's in place, so temporary_ then holds the real name that Commit and the
        // destructor need.
        fd_ = ::mkstemp(temporary_.data());
        if (fd_ < 0) {
            throw IoError(Failure("cannot write", what_, errno));
        }
        // mkstemp makes the file private; the result gets the mode of the file it replaces, or
        // the mode any new file would get.
        struct stat existing {};
        mode_t mode = 0;
        if (::stat(name.c_str(), &existing) == 0) {
            mode = existing.st_mode & 07777;
        } else {
            // The mask can be read only by setting it, so the second call puts it back. A mask of
            // 022 gives 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd_, mode);
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;
    ~PosixOutputFile() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!committed_) {
            ::unlink(temporary_.c_str());
        }
    }

    void Write(std::string_view bytes) override { WriteAll(fd_, bytes, what_); }

    void Commit() override
    {
        // Cleared before closing, so the destructor cannot close the same descriptor again if this
        // throws.
        const int fd = std::exchange(fd_, -1);
        // Closed first, since close may report a delayed write error; the target is then still
        // untouched.
        if (::close(fd) != 0 || ::rename(temporary_.c_str(), name_.c_str()) != 0) {
            throw IoError(Failure("cannot write", what_, errno));
        }
        committed_ = true;
    }

private:
    std::string what_;
    std::string name_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenInputFile(const std::string& name)
{
    int fd = -1;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw IoError(Failure("cannot open", Quoted(name), errno));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<FdSource>(fd, Quoted(name), true);
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& name)
{
    return std::make_unique<PosixOutputFile>(name);
}

ByteSource& StandardInput()
{
    // Not owned, so descriptor 0 stays open when this static object is destroyed.
    static FdSource input(STDIN_FILENO, "standard input", false);
    return input;
}

ByteSink& StandardOutput()
{
    static FdSink output(STDOUT_FILENO, "standard output");
    return output;
}

ByteSink& StandardError()
{
    static FdSink error(STDERR_FILENO, "standard error");
    return error;
}
