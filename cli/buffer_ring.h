#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/line_inserter.h"

namespace cli {

// A few buffers of a fixed size passed round from one thread, which fills them, to another,
// which empties them: a stage that runs ahead of the next waits once every buffer is full, so
// memory stays what the buffers take however long the stream. Either side may end the stream,
// with a failure for the other to see.
//
// A side that waits is woken once half the buffers are there for it, not for each one: waking a
// thread costs as much as a good part of a buffer's work.
class BufferRing {
public:
    // What a stage beside the transform takes: this many buffers of the size the inserter reads
    // and writes at once.
    static constexpr std::size_t kStageBuffers = 4;
    static constexpr std::size_t kStageMemory =
        kStageBuffers * core::LineInserter::kDefaultBufferSize;

    // `buffers` buffers, which share `memory` equally.
    BufferRing(std::span<char> memory, std::size_t buffers);

    // The filling side.

    // A buffer to fill, waiting while every one is full; nothing once the emptying side has
    // stopped.
    [[nodiscard]] std::span<char> Empty();
    // Hands on the buffer Empty gave, with `size` bytes in it.
    void Fill(std::size_t size);
    // No buffer comes after those filled: `failure`, if any, comes after them.
    void End(std::exception_ptr failure = nullptr);
    // No buffer comes, not even those filled and not yet taken.
    void Abandon();
    // Waits until every buffer filled has been emptied, or the emptying side has stopped.
    void WaitUntilEmptied();
    // Why the emptying side stopped, if it failed.
    [[nodiscard]] std::exception_ptr EmptyingFailure();

    // The emptying side.

    // The next filled buffer, waiting for one; nothing after the last. The filling side's
    // failure is thrown, once, after the last buffer.
    [[nodiscard]] std::optional<std::span<const char>> Filled();
    // Gives back the buffer Filled gave, to be filled again.
    void Release();
    // Takes no more, for `failure`, if any: Empty gives nothing from now on.
    void Stop(std::exception_ptr failure = nullptr);

private:
    // Sets `flag`, which ends the stream on one side, with `failure` in `slot`, and wakes the
    // other side's `waiter`.
    void Close(bool& flag, std::exception_ptr& slot, std::exception_ptr failure,
               std::condition_variable& waiter);

    std::size_t size_;
    std::vector<char*> buffers_;
    std::vector<std::size_t> sizes_;
    // Buffers a side that waits is woken for.
    std::size_t batch_;
    std::mutex mutex_;
    // The filling side waits on the one, the emptying side on the other.
    std::condition_variable fillable_;
    std::condition_variable emptiable_;
    // The next buffer to empty, and the next to fill.
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    // Buffers filled and not yet taken, and whether the emptying side holds one.
    std::size_t ready_ = 0;
    bool held_ = false;
    bool ended_ = false;
    bool stopped_ = false;
    std::exception_ptr fillingFailure_;
    std::exception_ptr emptyingFailure_;
};

}  // namespace cli
