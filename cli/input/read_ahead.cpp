#include "cli/input/read_ahead.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "cli/concurrency.h"

namespace cli {

ReadAhead::ReadAhead(core::ByteSource& source, std::span<char> memory, std::size_t buffers)
    : source_(source), ring_(memory, buffers)
{
    try {
        reader_ = StartWorker([this] { ReadAll(); });
    } catch (const std::system_error&) {
        direct_ = true;
    }
}

ReadAhead::~ReadAhead()
{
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
        ring_.End(std::current_exception());
    }
}

std::size_t ReadAhead::Read(std::span<char> buffer)
{
    if (direct_) {
        return source_.Read(buffer);
    }
    while (current_.empty()) {
        if (holding_) {
            ring_.Release();
            holding_ = false;
        }
        if (ended_) {
            return 0;
        }
        // The source's failure is thrown here, after the last bytes it gave.
        const std::optional<std::span<const char>> next = ring_.Filled();
        if (!next) {
            ended_ = true;
            return 0;
        }
        current_ = *next;
        holding_ = true;
    }
    const std::size_t size = std::min(buffer.size(), current_.size());
    std::copy_n(current_.data(), size, buffer.data());
    current_ = current_.subspan(size);
    return size;
}

}  // namespace cli
