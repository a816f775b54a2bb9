/*
 * Reads and writes descriptors for the byte streams, turning errno into an IoError that names the
 * stream. Interrupted calls are retried, except close, where EINTR counts as success.
 */
#include "cli/system_streams.h"

#include <unistd.h>

#include <cerrno>

#include "cli/io_error.h"
#include "cli/posix/io.h"

namespace cli {

SystemSource::~SystemSource()
{
    if (owned_) {
        ::close(handle_);
    }
}

std::size_t SystemSource::Read(std::span<char> buffer)
{
    // The descriptor may now be a /dev/null placeholder, which would read as an empty input
    // instead of failing.
    if (ClosedAtStart(handle_)) {
        throw IoError(Failure("cannot read", what_, EBADF));
    }
    while (true) {
        const ssize_t read = ::read(handle_, buffer.data(), buffer.size());
        if (read >= 0) {
            return static_cast<std::size_t>(read);
        }
        if (errno != EINTR) {
            throw IoError(Failure("cannot read", what_, errno));
        }
    }
}

void SystemSink::Write(std::string_view bytes)
{
    const int error = ClosedAtStart(handle_) ? EBADF : WriteFully(handle_, bytes);
    if (error != 0) {
        throw IoError(Failure("cannot write", what_, error));
    }
}

StreamOutput::~StreamOutput()
{
    if (open_) {
        ::close(handle_);
    }
}

void StreamOutput::Commit()
{
    // Cleared first, so that the destructor does not close the descriptor again when this throws.
    open_ = false;
    if (::close(handle_) != 0 && errno != EINTR) {
        throw IoError(Failure("cannot write", what_, errno));
    }
}

}  // namespace cli
