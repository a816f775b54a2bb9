#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "cli/posix/io.h"
#include "cli/system_streams.h"

namespace cli {

namespace {

// Which standard descriptors were closed when the program started.
std::array<bool, 3> g_closedAtStart = {false, false, false};

}  // namespace

void MarkClosedAtStart(int fd) noexcept
{
    if (fd >= STDIN_FILENO && fd <= STDERR_FILENO) {
        g_closedAtStart[static_cast<std::size_t>(fd)] = true;
    }
}

bool ClosedAtStart(int fd) noexcept
{
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO &&
           g_closedAtStart[static_cast<std::size_t>(fd)];
}

void GuardStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        MarkClosedAtStart(fd);
        // The lowest free number, which is this one: a placeholder nothing is read from or
        // written to, since the stream fails first.
        const int placeholder = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
}

core::ByteSource& StandardInput()
{
    static SystemSource input(STDIN_FILENO, "standard input", false);
    return input;
}

core::ByteSink& StandardOutput()
{
    static SystemSink output(STDOUT_FILENO, "standard output");
    return output;
}

core::ByteSink& StandardError()
{
    static SystemSink error(STDERR_FILENO, "standard error");
    return error;
}

bool StandardInputIsConsole() { return false; }

bool StandardOutputIsConsole() { return false; }

}  // namespace cli
