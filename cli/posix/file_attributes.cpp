#include "cli/posix/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/directory_names.h"
#include "cli/posix/access_control_list.h"
#include "cli/posix/capabilities.h"
#include "cli/shown_text.h"

namespace cli {

namespace {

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

class AttributeCopy {
public:
    explicit AttributeCopy(int fd) : fd_(fd) {}

    int GiveNewFileAccess([[maybe_unused]] const std::string& target, std::string& unkept) const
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
                    return errno;
                }
                return SetMode(access->mode, unkept);
            }
        }
#endif
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return SetMode(kShellMode & ~mask, unkept);
    }

    int SetMode(mode_t mode, std::string& unkept) const
    {
        if (::fchmod(fd_, mode) != 0) {
            unkept = "its mode";
            return errno;
        }
        return 0;
    }

    int KeepAttributesOf(const std::string& target, const struct stat& status,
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
        if (const int error = KeepExtendedAttributes(target, groupKept, hasAcl, unkept)) {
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
    int KeepExtendedAttributes(const std::string& target, bool groupKept, bool& hasAcl,
                               std::string& unkept) const
    {
        std::vector<std::pair<std::string, std::string>> attributes;
        if (const int error = ReadAttributes(target, attributes)) {
            unkept = "its extended attributes";
            return error;
        }
        for (auto& [name, value] : attributes) {
            if (name == kAccessAcl) {
                hasAcl = true;
                if (!groupKept) {
                    const std::optional<std::string> narrowed = WithoutOwningGroupAccess(value);
                    if (!narrowed) {
                        unkept = AttributeNamed(name);
                        return EINVAL;
                    }
                    value = *narrowed;
                }
            }
            if (!BelongsToContent(name) &&
                ::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0) {
                unkept = AttributeNamed(name);
                return errno;
            }
        }
        // A file made in a directory with a default ACL has that ACL: more than the target had.
        if (!hasAcl && ::fremovexattr(fd_, kAccessAcl.data()) != 0 && errno != ENODATA &&
            errno != ENOTSUP) {
            unkept = AttributeNamed(kAccessAcl);
            return errno;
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

private:
    int fd_;
};

}  // namespace

int KeepAttributesOf(int fd, const std::string& target, const struct stat& status,
                     std::string& unkept)
{
    return AttributeCopy(fd).KeepAttributesOf(target, status, unkept);
}

int GiveNewFileAccess(int fd, const std::string& target, std::string& unkept)
{
    return AttributeCopy(fd).GiveNewFileAccess(target, unkept);
}

}  // namespace cli
