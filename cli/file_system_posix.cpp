#include "cli/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/directory_names.h"
#include "cli/posix/access_control_list.h"
#include "cli/posix/capabilities.h"
#include "cli/posix_io.h"
#include "cli/shown_text.h"

namespace cli {

namespace {

// The temporary file, for the signal handler to remove. The path is set and the flag raised
// with the signals held, so that the handler never sees one without the other.
volatile sig_atomic_t g_temporaryArmed = 0;
const char* g_temporaryPath = nullptr;
// Raised once the replacement is done: a signal then is noted rather than obeyed.
volatile sig_atomic_t g_outcomeDecided = 0;
volatile sig_atomic_t g_lateSignal = 0;

// The signals a fault raises: after one the program cannot go on, whatever it was doing.
constexpr int kFaults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Every signal whose default action ends the program and that a program may catch: the
// interrupts of a terminal (INT, QUIT), the ends asked for by other programs (HUP, TERM, USR1,
// USR2, the real-time ones), timers and limits (ALRM, VTALRM, PROF, XCPU), and the faults.
// PIPE and XFSZ are not here: they are ignored while -o writes, so that a write they would end
// the program in fails instead, with a message.
[[nodiscard]] sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                             SIGVTALRM, SIGPROF}) {
        sigaddset(&set, signal);
    }
    for (const int signal : kFaults) {
        sigaddset(&set, signal);
    }
#ifdef __linux__
    for (const int signal : {SIGSTKFLT, SIGIO, SIGPWR}) {
        sigaddset(&set, signal);
    }
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sigaddset(&set, signal);
    }
#endif
    return set;
}

[[nodiscard]] bool IsFault(int signal) noexcept
{
    for (const int fault : kFaults) {
        if (signal == fault) {
            return true;
        }
    }
    return false;
}

extern "C" void OnEndingSignal(int signal)
{
    if (g_outcomeDecided != 0 && !IsFault(signal)) {
        if (g_lateSignal == 0) {
            g_lateSignal = signal;
        }
        return;
    }
    if (g_temporaryArmed != 0) {
        ::unlink(g_temporaryPath);
    }
    // The default action back, and the signal again, held while this handler runs: it ends the
    // program as it would have without one.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Once, with the first temporary file.
void InstallSignalHandlers()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    const sigset_t ending = EndingSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction old {};
        // Only a signal with its default action: one the program was started to ignore (nohup)
        // stays ignored, and one that has a handler already (a sanitizer's) keeps it.
        if (sigismember(&ending, signal) != 1 || ::sigaction(signal, nullptr, &old) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        // A signal noted once the outcome is decided leaves the calls it came in to go on.
        action.sa_flags = SA_RESTART;
        action.sa_mask = ending;
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

[[nodiscard]] std::string SignalName(int signal)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    if (const char* abbreviation = ::sigabbrev_np(signal)) {
        return std::string("SIG") + abbreviation;
    }
#endif
    return "signal " + std::to_string(signal);
}

[[nodiscard]] FileSystem::Error LastError() { return static_cast<FileSystem::Error>(errno); }

#ifdef __linux__

// Reads what `read(buffer, size)` gives, as listxattr and getxattr give it: asked for its size
// first, and again should it have grown in between. Returns errno, or 0.
template <class Read>
[[nodiscard]] int ReadSized(const Read& read, std::string& out)
{
    while (true) {
        const ssize_t needed = read(nullptr, 0);
        if (needed <= 0) {
            out.clear();
            return needed == 0 ? 0 : errno;
        }
        out.resize(static_cast<std::size_t>(needed));
        const ssize_t size = read(out.data(), out.size());
        if (size >= 0) {
            out.resize(static_cast<std::size_t>(size));
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
}

// Every extended attribute of `path`, by name. One that goes while it is read is left out.
[[nodiscard]] int ReadAttributes(const std::string& path,
                                 std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::string names;
    const int error = ReadSized(
        [&](char* buffer, std::size_t size) { return ::listxattr(path.c_str(), buffer, size); },
        names);
    if (error != 0) {
        return error == ENOTSUP ? 0 : error;
    }
    for (std::size_t start = 0; start < names.size();) {
        std::string name = names.c_str() + start;
        start += name.size() + 1;
        std::string value;
        const int failed = ReadSized(
            [&](char* buffer, std::size_t size) {
                return ::getxattr(path.c_str(), name.c_str(), buffer, size);
            },
            value);
        if (failed == ENODATA) {
            continue;
        }
        if (failed != 0) {
            return failed;
        }
        attributes.emplace_back(std::move(name), std::move(value));
    }
    return 0;
}

constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kDefaultAcl = "system.posix_acl_default";

[[nodiscard]] std::string AttributeNamed(std::string_view name)
{
    return name == kAccessAcl ? "its access control list"
                              : "its extended attribute " + Quoted(name);
}

// What belongs to the old content rather than to the file: capabilities given to a program and
// the integrity measurements of the kernel. The new content must earn them anew.
[[nodiscard]] bool BelongsToContent(std::string_view name)
{
    return name == "security.capability" || name == "security.ima" || name == "security.evm";
}

#endif

class PosixFileSystem : public FileSystem {
public:
    PosixFileSystem() = default;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;
    ~PosixFileSystem() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    Error Create(const std::string& path) override
    {
        InstallSignalHandlers();
        fd_ = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd_ < 0) {
            return LastError();
        }
        path_ = path;
        g_temporaryPath = path_.c_str();
        g_temporaryArmed = 1;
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
            return KeepAttributesOf(target, status, unkept);
        }
        if (existed && errno != ENOENT) {
            unkept = "its owner and mode";
            return LastError();
        }
        return GiveNewFileAccess(target, unkept);
    }

    Error Flush() override { return ::fsync(fd_) == 0 ? 0 : LastError(); }

    Error Close() override
    {
        g_temporaryArmed = 0;
        return ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR ? 0 : LastError();
    }

    void Discard() override
    {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
        ::unlink(path_.c_str());
        g_temporaryArmed = 0;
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

    void HoldInterrupts() override
    {
        const sigset_t ending = EndingSignals();
        ::sigprocmask(SIG_BLOCK, &ending, &previous_);
    }

    void ReleaseInterrupts() override { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

    // A signal that came while they were held; one that came before has ended the program.
    [[nodiscard]] bool Interrupted() const override
    {
        sigset_t pending;
        const sigset_t ending = EndingSignals();
        if (::sigpending(&pending) != 0) {
            return false;
        }
        for (int signal = 1; signal < NSIG; ++signal) {
            if (sigismember(&pending, signal) == 1 && sigismember(&ending, signal) == 1) {
                struct sigaction action {};
                // One the program was started to ignore would be dropped when let through.
                if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
                    return true;
                }
            }
        }
        return false;
    }

    void KeepRunningThroughInterrupts() override { g_outcomeDecided = 1; }

    [[nodiscard]] std::string LateInterrupt() const override
    {
        const int signal = g_lateSignal;
        return signal == 0 ? std::string() : SignalName(signal);
    }

private:
    // No file to keep anything of: what the shell's > gives a new file, which it makes with the
    // mode 0666: the directory's default access control list cut down to that mode, or, where
    // the directory has none, the mode less the umask.
    Error GiveNewFileAccess([[maybe_unused]] const std::string& target, std::string& unkept) const
    {
        constexpr mode_t kShellMode = 0666;
#ifdef __linux__
        const std::string directory = DirectoryNamed(DirectoryPrefix(target));
        std::string inherited;
        const int error = ReadSized(
            [&](char* buffer, std::size_t size) {
                return ::getxattr(directory.c_str(), kDefaultAcl.data(), buffer, size);
            },
            inherited);
        if (error == 0 && !inherited.empty()) {
            if (const std::optional<CreatedAccess> access =
                    AccessOfCreatedFile(inherited, kShellMode)) {
                if (::fsetxattr(fd_, kAccessAcl.data(), access->acl.data(), access->acl.size(),
                                0) != 0) {
                    unkept = AttributeNamed(kAccessAcl);
                    return LastError();
                }
                return SetMode(access->mode, unkept);
            }
        }
#endif
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return SetMode(kShellMode & ~mask, unkept);
    }

    Error SetMode(mode_t mode, std::string& unkept) const
    {
        if (::fchmod(fd_, mode) != 0) {
            unkept = "its mode";
            return LastError();
        }
        return 0;
    }

    Error KeepAttributesOf(const std::string& target, const struct stat& status,
                           std::string& unkept) const
    {
        // Only the superuser may give a file away; anyone may keep its group if they are in
        // it. What cannot be kept is left as a new file gets it, without a word, and never lets
        // in more than the old file: another group gets no access by group at all.
        mode_t mode = status.st_mode & 07777;
        const bool ownerKept = ::fchown(fd_, status.st_uid, status.st_gid) == 0;
        const bool groupKept =
            ownerKept || ::fchown(fd_, static_cast<uid_t>(-1), status.st_gid) == 0;
        // The set-ID bits as the shell's > leaves them, which writes the file in place: a user
        // other than root takes away set-user-ID, and set-group-ID where the group may run it.
        if (!HasCapability(Capability::KeepSetIdBits)) {
            mode &= ~static_cast<mode_t>(S_ISUID);
            if ((mode & S_IXGRP) != 0) {
                mode &= ~static_cast<mode_t>(S_ISGID);
            }
        }
        if (!ownerKept) {
            mode &= ~static_cast<mode_t>(S_ISUID);
        }
        if (!groupKept) {
            mode &= ~static_cast<mode_t>(S_ISGID);
        }
        bool hasAcl = false;
#ifdef __linux__
        if (const Error error = KeepExtendedAttributes(target, groupKept, hasAcl, unkept)) {
            return error;
        }
        KeepFlags(target);
#else
        (void)target;
#endif
        // With an access control list the group bits are its mask, and its own group entry has
        // been cut instead.
        if (!groupKept && !hasAcl) {
            mode &= ~static_cast<mode_t>(S_IRWXG);
        }
        // Last, as the access control list, if there is one, sets the mode bits too.
        return SetMode(mode, unkept);
    }

#ifdef __linux__
    // The access control list is an attribute among them (system.posix_acl_access). Every one
    // must be kept: without its ACL the file's mode alone, whose group bits are the ACL's mask,
    // would let every member of the group in. Where the group is not kept, the list's entry for
    // it is kept without its permissions.
    Error KeepExtendedAttributes(const std::string& target, bool groupKept, bool& hasAcl,
                                 std::string& unkept) const
    {
        std::vector<std::pair<std::string, std::string>> attributes;
        if (const int error = ReadAttributes(target, attributes)) {
            unkept = "its extended attributes";
            return static_cast<Error>(error);
        }
        for (auto& [name, value] : attributes) {
            if (name == kAccessAcl) {
                hasAcl = true;
                if (!groupKept) {
                    const std::optional<std::string> narrowed = WithoutOwningGroupAccess(value);
                    if (!narrowed) {
                        unkept = AttributeNamed(name);
                        return static_cast<Error>(EINVAL);
                    }
                    value = *narrowed;
                }
            }
            if (!BelongsToContent(name) &&
                ::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0) {
                unkept = AttributeNamed(name);
                return LastError();
            }
        }
        // A file made in a directory with a default ACL has that ACL: more than the target had.
        if (!hasAcl && ::fremovexattr(fd_, kAccessAcl.data()) != 0 && errno != ENODATA &&
            errno != ENOTSUP) {
            unkept = AttributeNamed(kAccessAcl);
            return LastError();
        }
        return 0;
    }

    // The flags of chattr that only say how the file is kept (no dump, no access times,
    // compressed, synchronous writes). Others are not carried over: an immutable or append-only
    // target could not have been replaced, and the rest are the file system's own. A file
    // system without flags keeps none, without a word.
    void KeepFlags(const std::string& target) const
    {
        constexpr int kCarried = FS_NODUMP_FL | FS_NOATIME_FL | FS_COMPR_FL | FS_SYNC_FL;
        const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        int flags = 0;
        int own = 0;
        const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (read && ::ioctl(fd_, FS_IOC_GETFLAGS, &own) == 0 &&
            (own & kCarried) != (flags & kCarried)) {
            own = (own & ~kCarried) | (flags & kCarried);
            ::ioctl(fd_, FS_IOC_SETFLAGS, &own);
        }
    }
#endif

    int fd_ = -1;
    std::string path_;
    sigset_t previous_{};
};

}  // namespace

std::unique_ptr<FileSystem> SystemFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace cli
