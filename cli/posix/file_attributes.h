#pragma once

#include <sys/stat.h>

#include <string>

namespace cli {

// What -o's new file, open as `fd`, is given before it takes the name `target`, so that it lets
// in no one the shell's > would not (cli/output/replacement_steps.h). Each returns 0 or the
// errno of what failed, with `unkept` saying what could not be given ("its access control
// list").

// Of a target that exists, with `status`: owner, group and mode, access control list and other
// extended attributes, and the file flags that only say how it is kept, as far as this user may
// keep them; what cannot be kept is left as a new file gets it, and another group gets no access
// by group at all. The set-ID bits go as a write by this user takes them away.
[[nodiscard]] int KeepAttributesOf(int fd, const std::string& target, const struct stat& status,
                                   std::string& unkept);

// Where there is no target: what the shell's > gives a new file, which it makes with the mode
// 0666: the directory's default access control list cut down to that mode, or, where the
// directory has none, the mode less the umask.
[[nodiscard]] int GiveNewFileAccess(int fd, const std::string& target, std::string& unkept);

}  // namespace cli
