#include "cli/output/write_behind.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "cli/concurrency.h"

namespace cli {

WriteBehind::WriteBehind(core::ByteSink& sink, std::span<char> memory, std::uint64_t from,
                         std::size_t buffers)
    : sink_(sink), memory_(memory), from_(from), buffers_(buffers)
{
}

WriteBehind::~WriteBehind()
{
    if (ring_) {
        ring_->Abandon();
    }
    if (writer_.joinable()) {
        writer_.join();
    }
}

void WriteBehind::Start()
{
    ring_.emplace(memory_, buffers_);
    try {
        writer_ = StartWorker([this] { WriteAll(); });
    } catch (const std::system_error&) {
        ring_.reset();
        memory_ = {};
    }
}

void WriteBehind::Expect(std::uint64_t bytes)
{
    if (!memory_.empty() && !ring_ && bytes > from_) {
        Start();
    }
}

void WriteBehind::Write(std::string_view bytes)
{
    if (!ring_) {
        Expect(passed_ + bytes.size());
    }
    if (!ring_) {
        sink_.Write(bytes);
        passed_ += bytes.size();
        return;
    }
    while (!bytes.empty()) {
        if (filling_.empty()) {
            filling_ = ring_->Empty();
            used_ = 0;
            if (filling_.empty()) {
                ThrowFailure();
            }
        }
        const std::size_t size = std::min(bytes.size(), filling_.size() - used_);
        std::copy_n(bytes.data(), size, filling_.data() + used_);
        used_ += size;
        bytes.remove_prefix(size);
        if (used_ == filling_.size()) {
            ring_->Fill(used_);
            filling_ = {};
        }
    }
}

void WriteBehind::Drain()
{
    if (!ring_) {
        return;
    }
    if (!filling_.empty() && used_ != 0) {
        ring_->Fill(used_);
        filling_ = {};
    }
    ring_->WaitUntilEmptied();
    if (ring_->EmptyingFailure()) {
        ThrowFailure();
    }
}

void WriteBehind::ThrowFailure()
{
    // The writer stops only when the sink fails.
    std::rethrow_exception(ring_->EmptyingFailure());
}

void WriteBehind::WriteAll() noexcept
{
    while (true) {
        try {
            const std::optional<std::span<const char>> buffer = ring_->Filled();
            if (!buffer) {
                return;
            }
            sink_.Write(std::string_view(buffer->data(), buffer->size()));
        } catch (...) {
            ring_->Stop(std::current_exception());
            return;
        }
        ring_->Release();
    }
}

}  // namespace cli
