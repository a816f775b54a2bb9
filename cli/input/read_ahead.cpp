/*
 * A worker fills empty buffers of the ring from the source, and Next gives back the buffer it lent
 * before it takes the next filled one. holding_ and ended_ are used by the caller's thread alone.
 * Without a worker, Next reads the source itself.
 */
#include "cli/input/read_ahead.h"

#include <exception>
#include <optional>
#include <system_error>

#include "cli/concurrency.h"

namespace cli {

ReadAhead::ReadAhead(core::ByteSource& source, std::span<char> memory, std::size_t buffers)
    : source_(source), memory_(memory), ring_(memory, buffers)
{
    try {
        reader_ = StartWorker([this] { ReadAll(); });
    } catch (const std::system_error&) {
        direct_ = true;
    }
}

ReadAhead::~ReadAhead()
{
    // Stops the ring before joining, since a worker waiting there for an empty buffer might
    // otherwise never return.
    ring_.Stop();
    if (reader_.joinable()) {
        reader_.join();
    }
}

void ReadAhead::ReadAll() noexcept
{
    try {
        while (true) {
            const std::span<char> buffer = ring_.Empty();
            if (buffer.empty()) {
                return;
            }
            const std::size_t read = source_.Read(buffer);
            if (read == 0) {
                ring_.End();
                return;
            }
            ring_.Fill(read);
        }
    } catch (...) {
        // An exception leaving this function would end the program, so the ring carries it to
        // Next.
        ring_.End(std::current_exception());
    }
}

std::string_view ReadAhead::Next()
{
    if (direct_) {
        return {memory_.data(), source_.Read(memory_)};
    }
    if (holding_) {
        ring_.Release();
        holding_ = false;
    }
    if (ended_) {
        return {};
    }
    // The source's failure is thrown here, after the last bytes it gave.
    const std::optional<std::span<const char>> next = ring_.Filled();
    if (!next) {
        ended_ = true;
        return {};
    }
    holding_ = true;
    return {next->data(), next->size()};
}

}  // namespace cli
