#include "cli/input/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/io_error.h"
#include "cli/posix/io.h"
#include "cli/shown_text.h"
#include "cli/system_streams.h"

namespace cli {

namespace {

// The descriptor that `output` writes, if it is one of the program's: -1 for none.
[[nodiscard]] int WrittenDescriptor(const core::ByteSink& output)
{
    if (const auto* sink = dynamic_cast<const SystemSink*>(&output)) {
        return sink->Handle();
    }
    if (const auto* through = dynamic_cast<const StreamOutput*>(&output)) {
        return through->Handle();
    }
    return -1;
}

}  // namespace

std::unique_ptr<core::ByteSource> OpenInputFile(const std::string& name)
{
    const int fd = OpenRetrying(name.c_str(), O_RDONLY);
    if (fd < 0) {
        throw IoError(Failure("cannot open", Quoted(name), errno));
    }
    // A directory opens, and only its first read would fail.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        throw IoError(Failure("cannot open", Quoted(name), EISDIR));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<SystemSource>(fd, Quoted(name), true);
}

bool InputIsOutput(core::ByteSource& input, core::ByteSink& output)
{
    const auto* source = dynamic_cast<const SystemSource*>(&input);
    const int written = WrittenDescriptor(output);
    struct stat in {};
    struct stat out {};
    if (source == nullptr || written < 0 || ::fstat(source->Handle(), &in) != 0 ||
        ::fstat(written, &out) != 0) {
        return false;
    }
    if (!S_ISREG(out.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino) {
        return false;
    }
    const off_t at = ::lseek(source->Handle(), 0, SEEK_CUR);
    return at >= 0 && at < in.st_size;
}

std::optional<std::uint64_t> BytesLeftToRead(core::ByteSource& input)
{
    const auto* source = dynamic_cast<const SystemSource*>(&input);
    struct stat status {};
    if (source == nullptr || ClosedAtStart(source->Handle()) ||
        ::fstat(source->Handle(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const off_t at = ::lseek(source->Handle(), 0, SEEK_CUR);
    if (at < 0 || at > status.st_size) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size - at);
}

std::vector<std::string> ExpandFileArgument(const std::string& argument) { return {argument}; }

}  // namespace cli
