#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace cli {

// The calls a signal's handler may interrupt, tried again until they are done: the program
// handles signals of its own while -o writes.

[[nodiscard]] inline int OpenRetrying(const char* path, int flags, mode_t mode = 0) noexcept
{
    int fd = -1;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of `bytes`: 0, or the errno of the write that failed.
[[nodiscard]] inline int WriteFully(int fd, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace cli
