#include "cli/buffer_ring.h"

#include <algorithm>
#include <utility>

namespace cli {

BufferRing::BufferRing(std::span<char> memory, std::size_t buffers)
    : size_(memory.size() / buffers),
      sizes_(buffers, 0),
      batch_(std::max<std::size_t>(1, buffers / 2))
{
    for (std::size_t i = 0; i < buffers; ++i) {
        buffers_.push_back(memory.data() + i * size_);
    }
}

std::span<char> BufferRing::Empty()
{
    std::unique_lock lock(mutex_);
    fillable_.wait(lock, [this] { return stopped_ || ready_ + (held_ ? 1 : 0) < buffers_.size(); });
    if (stopped_) {
        return {};
    }
    return {buffers_[tail_], size_};
}

void BufferRing::Fill(std::size_t size)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        sizes_[tail_] = size;
        tail_ = (tail_ + 1) % buffers_.size();
        ++ready_;
        wake = ready_ >= batch_;
    }
    if (wake) {
        emptiable_.notify_one();
    }
}

void BufferRing::Close(bool& flag, std::exception_ptr& slot, std::exception_ptr failure,
                       std::condition_variable& waiter)
{
    {
        const std::lock_guard lock(mutex_);
        flag = true;
        slot = std::move(failure);
    }
    waiter.notify_one();
}

void BufferRing::End(std::exception_ptr failure)
{
    Close(ended_, fillingFailure_, std::move(failure), emptiable_);
}

void BufferRing::Abandon()
{
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        ready_ = 0;
    }
    emptiable_.notify_one();
}

void BufferRing::WaitUntilEmptied()
{
    std::unique_lock lock(mutex_);
    // What is filled is all there will be for now: the emptying side is not to wait for more.
    emptiable_.notify_one();
    fillable_.wait(lock, [this] { return stopped_ || (ready_ == 0 && !held_); });
}

std::exception_ptr BufferRing::EmptyingFailure()
{
    const std::lock_guard lock(mutex_);
    return emptyingFailure_;
}

std::optional<std::span<const char>> BufferRing::Filled()
{
    std::unique_lock lock(mutex_);
    emptiable_.wait(lock, [this] { return ready_ != 0 || ended_; });
    if (ready_ == 0) {
        if (std::exception_ptr failure = std::exchange(fillingFailure_, nullptr)) {
            std::rethrow_exception(failure);
        }
        return std::nullopt;
    }
    --ready_;
    held_ = true;
    return std::span<const char>(buffers_[head_], sizes_[head_]);
}

void BufferRing::Release()
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        head_ = (head_ + 1) % buffers_.size();
        wake = buffers_.size() - ready_ >= batch_ || ready_ == 0;
    }
    if (wake) {
        fillable_.notify_one();
    }
}

void BufferRing::Stop(std::exception_ptr failure)
{
    Close(stopped_, emptyingFailure_, std::move(failure), fillable_);
}

}  // namespace cli
