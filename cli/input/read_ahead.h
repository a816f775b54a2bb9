#pragma once

#include <cstddef>
#include <span>
#include <thread>

#include "cli/buffer_ring.h"
#include "core/byte_stream.h"

namespace cli {

// A source read ahead, on a thread of its own, into a few buffers, while what was read before
// is transformed: the reading of a file overlapped with the work on it. What comes out is what
// the source gives, and where the source fails, the failure comes out after the bytes it gave
// before it, as it would have without the thread.
//
// For sources whose reads end by themselves (a file on disk): the thread is stopped and waited
// for when this is destroyed, which a read that waits on another program could hold up.
class ReadAhead : public core::ByteSource {
public:
    // Reads into `memory`, which it takes `buffers` buffers of.
    ReadAhead(core::ByteSource& source, std::span<char> memory,
              std::size_t buffers = BufferRing::kStageBuffers);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() override;

    std::size_t Read(std::span<char> buffer) override;

private:
    void ReadAll() noexcept;

    core::ByteSource& source_;
    BufferRing ring_;
    // What is left of the buffer being read out, which is held until it is empty.
    std::span<const char> current_;
    bool holding_ = false;
    bool ended_ = false;
    // Where the system gives no thread, the source is read as it is.
    bool direct_ = false;
    std::thread reader_;
};

}  // namespace cli
