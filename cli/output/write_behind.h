#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "cli/buffer_ring.h"
#include "core/byte_stream.h"

namespace cli {

// A sink written behind, on a thread of its own, from a few buffers, while what comes after is
// transformed: the writing overlapped with the work. Until more than `from` bytes have passed
// (or Expect says that they will), each write goes straight to the sink, with no thread: the
// plain way, for a short output.
//
// Nothing is lost or reordered: Drain waits until every byte written has reached the sink. A
// failure of the sink is thrown by the next Write or Drain, and nothing is written after it.
// Destroyed without Drain, what is still held is dropped.
class WriteBehind : public core::ByteSink {
public:
    // Writes from `memory`, which it takes `buffers` buffers of; with none, never on a thread.
    WriteBehind(core::ByteSink& sink, std::span<char> memory, std::uint64_t from,
                std::size_t buffers = BufferRing::kStageBuffers);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    ~WriteBehind() override;

    void Write(std::string_view bytes) override;

    // That about `bytes` more are to come: past `from`, the thread starts now.
    void Expect(std::uint64_t bytes);

    // Returns once all that was written has reached the sink; throws the sink's failure.
    void Drain();

private:
    void Start();
    void WriteAll() noexcept;
    [[noreturn]] void ThrowFailure();

    core::ByteSink& sink_;
    std::span<char> memory_;
    std::uint64_t from_;
    std::uint64_t passed_ = 0;
    std::size_t buffers_;
    std::optional<BufferRing> ring_;
    // The buffer being filled, and how much of it is.
    std::span<char> filling_;
    std::size_t used_ = 0;
    std::thread writer_;
};

}  // namespace cli
