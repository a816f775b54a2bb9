#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A POSIX access control list as Linux keeps it in the extended attributes
// system.posix_acl_access and system.posix_acl_default: a version, then entries of a tag, the
// permissions (4 read, 2 write, 1 execute) and a user or group number, little-endian.

// What a file made with `mode` in a directory whose default list is `inherited` gets, as the
// kernel makes it (acl(5)): the list, each entry that stands for permission bits (the owner,
// the mask or, without one, the owning group, and others) cut down to what `mode` allows, and the
// mode, whose bits follow those entries. Nothing when `inherited` is no list this understands.
struct CreatedAccess {
    std::string acl;
    mode_t mode;
};
[[nodiscard]] std::optional<CreatedAccess> AccessOfCreatedFile(std::string_view inherited,
                                                               mode_t mode);

// `acl` with the permissions of the owning group's entry taken away; nothing when it is no list
// this understands.
[[nodiscard]] std::optional<std::string> WithoutOwningGroupAccess(std::string_view acl);

}  // namespace cli
