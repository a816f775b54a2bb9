#include "cli/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "cli/directory_names.h"
#include "cli/io_error.h"
#include "cli/output/replacement.h"
#include "cli/output/replacement_steps.h"
#include "cli/posix/capabilities.h"
#include "cli/posix/io.h"
#include "cli/shown_text.h"
#include "cli/system_streams.h"

namespace cli {

namespace {

// Whether `path` is in a directory of procfs: the links there (/proc/self/fd/N, which /dev/stdout
// and /dev/fd/N lead to, and those of other processes) name what a descriptor is open on, and
// opening one opens that anew, whatever its name says.
[[nodiscard]] bool InProcFileSystem([[maybe_unused]] const std::string& path)
{
#ifdef __linux__
    struct statfs fileSystem {};
    return ::statfs(DirectoryNamed(DirectoryPrefix(path)).c_str(), &fileSystem) == 0 &&
           fileSystem.f_type == PROC_SUPER_MAGIC;
#else
    return false;
#endif
}

// The descriptor of this process that `path` names (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
// /proc/PID/fd/N with this process's PID), whether it is open or not.
[[nodiscard]] std::optional<int> OwnDescriptorNamed([[maybe_unused]] const std::string& path)
{
#ifdef __linux__
    if (!InProcFileSystem(path)) {
        return std::nullopt;
    }
    const std::string prefix = DirectoryPrefix(path);
    const std::string number = path.substr(prefix.size());
    char* resolved = ::realpath(DirectoryNamed(prefix).c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    const std::string directory = resolved;
    std::free(resolved);
    const std::string own = "/proc/" + std::to_string(::getpid());
    const bool ours = directory == own + "/fd" ||
                      directory == own + "/task/" + std::to_string(::gettid()) + "/fd";
    if (!ours || number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(number);
#else
    return std::nullopt;
#endif
}

struct Target {
    enum class Kind { Missing, Regular, Directory, Descriptor, Other } kind;
    // The name the symbolic links end at.
    std::string path;
    // Kind::Descriptor: which.
    int descriptor = -1;
};

// Follows the symbolic links from `name` as far as they go.
[[nodiscard]] Target Resolve(const std::string& name)
{
    constexpr int kMaxLinks = 40;
    std::string path = name;
    for (int links = 0;; ++links) {
        if (const std::optional<int> descriptor = OwnDescriptorNamed(path)) {
            return {Target::Kind::Descriptor, path, *descriptor};
        }
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return {Target::Kind::Missing, path};
            }
            throw IoError(Failure("cannot write", Quoted(name), errno));
        }
        if (!S_ISLNK(status.st_mode)) {
            const Target::Kind kind = S_ISREG(status.st_mode)   ? Target::Kind::Regular
                                      : S_ISDIR(status.st_mode) ? Target::Kind::Directory
                                                                : Target::Kind::Other;
            return {kind, path};
        }
        if (InProcFileSystem(path)) {
            return {Target::Kind::Other, path};
        }
        if (links == kMaxLinks) {
            throw IoError(Failure("cannot write", Quoted(name), ELOOP));
        }
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        ssize_t size = 0;
        while ((size = ::readlink(path.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(size) == target.size()) {
            target.resize(target.size() * 2);
        }
        if (size < 0) {
            throw IoError(Failure("cannot write", Quoted(name), errno));
        }
        target.resize(static_cast<std::size_t>(size));
        if (!target.starts_with('/')) {
            target.insert(0, DirectoryPrefix(path));
        }
        path = std::move(target);
    }
}

// A copy of descriptor `fd` of this process, for -o to write through as the shell opened it:
// appending or not, from where it stands, never truncated anew.
[[nodiscard]] int DuplicateForWriting(int fd, const std::string& name)
{
    const int flags = ClosedAtStart(fd) ? -1 : ::fcntl(fd, F_GETFL);
    bool pathOnly = false;
#ifdef O_PATH
    pathOnly = flags >= 0 && (flags & O_PATH) != 0;
#endif
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || pathOnly) {
        throw IoError(Failure("cannot write", Quoted(name), EBADF));
    }
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (copy < 0) {
        throw IoError(Failure("cannot write", Quoted(name), errno));
    }
    return copy;
}

// Why the file at `path` cannot be replaced for a flag of chattr, if one keeps it from change;
// read where the file may be read.
[[nodiscard]] std::optional<std::string> FlagKeepingFromChange(
    [[maybe_unused]] const std::string& path)
{
#ifdef __linux__
    const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (read && (flags & FS_IMMUTABLE_FL) != 0) {
        return "it is immutable (chattr +i): nothing may change it until the flag is taken off";
    }
    if (read && (flags & FS_APPEND_FL) != 0) {
        return "it is append-only (chattr +a): only the shell's '>>' may add to it";
    }
#endif
    return std::nullopt;
}

// Whether the file at `path` is another user's in a directory with the sticky bit, such as /tmp,
// where only the owner of the file or the directory may take its name away.
[[nodiscard]] bool OnlyItsOwnerMayReplace(const std::string& path)
{
    struct stat file {};
    struct stat directory {};
    const uid_t user = ::geteuid();
    return ::stat(path.c_str(), &file) == 0 &&
           ::stat(DirectoryNamed(DirectoryPrefix(path)).c_str(), &directory) == 0 &&
           (directory.st_mode & S_ISVTX) != 0 && file.st_uid != user && directory.st_uid != user &&
           !HasCapability(Capability::ActAsAnyOwner);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& name)
{
    if (name.empty()) {
        throw IoError(Failure("cannot write", Quoted(name), ENOENT));
    }
    const Target target = Resolve(name);
    if (target.kind == Target::Kind::Directory) {
        throw IoError(Failure("cannot write", Quoted(name), EISDIR));
    }
    int through = -1;
    if (target.kind == Target::Kind::Descriptor) {
        through = DuplicateForWriting(target.descriptor, name);
    } else if (target.kind == Target::Kind::Other) {
        through = OpenRetrying(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY);
        if (through < 0) {
            throw IoError(Failure("cannot write", Quoted(name), errno));
        }
    }
    if (through >= 0) {
        return std::make_unique<StreamOutput>(through, Quoted(name),
                                              std::make_unique<SystemSink>(through, Quoted(name)));
    }
    if (target.kind == Target::Kind::Regular) {
        if (const std::optional<std::string> flag = FlagKeepingFromChange(target.path)) {
            throw IoError("cannot replace " + Quoted(name) + ": " + *flag);
        }
        // As the shell's > refuses: a file its user may not write is not theirs to replace,
        // even where the directory would let them.
        if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
            throw IoError(Failure("cannot write", Quoted(name), errno));
        }
        if (OnlyItsOwnerMayReplace(target.path)) {
            throw IoError("cannot replace " + Quoted(name) +
                          ": in a directory with the sticky bit only its owner may replace it; " +
                          std::string(kWriteInPlaceInstead));
        }
    }
    return std::make_unique<ReplacingOutput>(SystemReplacementSteps(), name, target.path,
                                             target.kind == Target::Kind::Regular);
}

}  // namespace cli
