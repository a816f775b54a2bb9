#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace cli {

// "`action` `what`: " and the system's words for `error` ("cannot open 'x': No such file ...").
[[nodiscard]] inline std::string Failure(std::string_view action, std::string_view what, int error)
{
    return std::string(action) + " " + std::string(what) + ": " + std::strerror(error);
}

// A standard descriptor (0, 1 or 2) that was closed when the program started and holds a
// placeholder (GuardStandardStreams): using it fails as using a closed descriptor does.
void MarkClosedAtStart(int fd) noexcept;
[[nodiscard]] bool ClosedAtStart(int fd) noexcept;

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
