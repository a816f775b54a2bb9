#include "cli/posix/access_control_list.h"

#include <cstdint>

namespace cli {

namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

// The tags of the entries that stand for permission bits; named users' and groups' entries
// (0x02, 0x08) keep theirs.
enum Tag : std::uint16_t {
    kUserObject = 0x01,
    kGroupObject = 0x04,
    kMask = 0x10,
    kOther = 0x20,
};

[[nodiscard]] std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

[[nodiscard]] bool IsList(std::string_view acl)
{
    return acl.size() >= kHeaderSize && (acl.size() - kHeaderSize) % kEntrySize == 0 &&
           Little(acl, 0, 4) == kVersion;
}

[[nodiscard]] std::uint16_t TagAt(std::string_view acl, std::size_t entry)
{
    return static_cast<std::uint16_t>(Little(acl, entry, 2));
}

[[nodiscard]] unsigned PermissionsAt(std::string_view acl, std::size_t entry)
{
    return Little(acl, entry + 2, 2);
}

void SetPermissions(std::string& acl, std::size_t entry, unsigned permissions)
{
    acl[entry + 2] = static_cast<char>(permissions & 0xFF);
    acl[entry + 3] = static_cast<char>(permissions >> 8 & 0xFF);
}

}  // namespace

std::optional<CreatedAccess> AccessOfCreatedFile(std::string_view inherited, mode_t mode)
{
    if (!IsList(inherited)) {
        return std::nullopt;
    }
    std::string acl(inherited);
    // Each of the three classes' bits in `mode`, as the kernel narrows them.
    unsigned owner = mode >> 6 & 7;
    unsigned group = mode >> 3 & 7;
    unsigned other = mode & 7;
    std::optional<std::size_t> groupObject;
    std::optional<std::size_t> mask;
    for (std::size_t entry = kHeaderSize; entry < acl.size(); entry += kEntrySize) {
        switch (TagAt(acl, entry)) {
        case kUserObject:
            owner &= PermissionsAt(acl, entry);
            SetPermissions(acl, entry, owner);
            break;
        case kOther:
            other &= PermissionsAt(acl, entry);
            SetPermissions(acl, entry, other);
            break;
        case kGroupObject:
            groupObject = entry;
            break;
        case kMask:
            mask = entry;
            break;
        default:
            break;
        }
    }
    const std::optional<std::size_t> groupClass = mask ? mask : groupObject;
    if (!groupClass) {
        return std::nullopt;
    }
    group &= PermissionsAt(acl, *groupClass);
    SetPermissions(acl, *groupClass, group);
    const mode_t bits = static_cast<mode_t>(owner << 6 | group << 3 | other);
    return CreatedAccess{acl, (mode & ~static_cast<mode_t>(0777)) | bits};
}

std::optional<std::string> WithoutOwningGroupAccess(std::string_view acl)
{
    if (!IsList(acl)) {
        return std::nullopt;
    }
    std::string narrowed(acl);
    for (std::size_t entry = kHeaderSize; entry < narrowed.size(); entry += kEntrySize) {
        if (TagAt(narrowed, entry) == kGroupObject) {
            SetPermissions(narrowed, entry, 0);
        }
    }
    return narrowed;
}

}  // namespace cli
